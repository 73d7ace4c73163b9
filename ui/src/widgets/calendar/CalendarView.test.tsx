import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { LanguageProvider, type LanguageCode } from "../../settings";
import { dayLook, monthGrid } from "./calendarGrid";
import { CalendarView } from "./CalendarView";
import { HOLIDAY_COLOURS } from "./holidays";

afterEach(cleanup);

function show(now: Date, language: LanguageCode = "id") {
  render(
    <LanguageProvider language={language} applyDir={false}>
      <CalendarView now={now} />
    </LanguageProvider>,
  );
}
const dayCell = (d: number) => document.querySelector<HTMLElement>(`[data-day="${d}"] span`)!;
// Found by label: role queries walk the whole tree and are slow in jsdom.
const button = (label: string) => document.querySelector<HTMLElement>(`button[aria-label="${label}"]`)!;
const next = () => document.querySelector("[data-calendar-next]")?.textContent ?? null;

describe("month grid and day looks", () => {
  it("starts weeks on Monday: a month beginning on Sunday has six blanks", () => {
    const feb2026 = monthGrid(2026, 1); // 1 February 2026 is a Sunday
    expect(feb2026.slice(0, 7)).toEqual([null, null, null, null, null, null, 1]);
    expect(feb2026.length % 7).toBe(0);
    expect(monthGrid(2027, 1).slice(0, 1)).toEqual([1]); // a Monday: none
  });

  it.each([
    ["a Saturday with only a commemoration", 6, ["peringatan"], { color: "rgba(255, 255, 255, 0.5)", bold: false, dot: true }],
    ["a Sunday", 0, [], { color: HOLIDAY_COLOURS.libur, bold: false, dot: false }],
    ["a weekday off", 3, ["libur", "peringatan"], { color: HOLIDAY_COLOURS.libur, bold: true, dot: false }],
    ["a leave day", 4, ["cuti"], { color: HOLIDAY_COLOURS.cuti, bold: true, dot: false }],
    ["a plain weekday", 2, [], { color: "white", bold: true, dot: false }],
  ] as const)("%s", (_, weekday, kinds, want) => {
    expect(dayLook(weekday, kinds, false, false)).toMatchObject(want);
  });
});

describe("CalendarView in Indonesian", () => {
  it("on Christmas 2026 the next day off is today; the day after it is New Year in 6 days", () => {
    show(new Date(2026, 11, 25, 10));
    expect(next()).toContain("Hari Raya Natal");
    expect(next()).toContain("hari ini");
    cleanup();
    show(new Date(2026, 11, 26, 10));
    expect(next()).toContain("Tahun Baru Masehi");
    expect(next()).toContain("6 hari lagi");
  });

  it("shows a day's holidays with their kind; the month list shortens leave days", () => {
    show(new Date(2026, 2, 21, 9));
    const day = document.querySelector("[data-calendar-day]")!.textContent!;
    expect(day).toContain("Idulfitri 1447 H");
    expect(day).toContain("Libur nasional");
    fireEvent.click(button("Bulan berikutnya"));
    fireEvent.click(button("Bulan sebelumnya"));
    fireEvent.click(dayCell(23));
    expect(document.querySelector("[data-calendar-day]")!.textContent).toContain("Cuti Bersama IdulfitriCuti bersama");
    // another month: the summary and the list
    fireEvent.click(button("Bulan sebelumnya"));
    fireEvent.click(button("Bulan sebelumnya"));
    fireEvent.click(button("Bulan berikutnya"));
    const month = document.querySelector("[data-calendar-month]")!.textContent!;
    expect(month).toContain("Libur nasional: 1 · Cuti bersama: 1"); // February
    expect(month).toContain("Cuti Imlek");
  });

  it("in 2028 has no data: only Sundays are coloured, the summary says so and no day off is next", () => {
    show(new Date(2028, 0, 3, 9));
    expect(next()).toBeNull();
    expect(document.querySelector("[data-calendar-day]")!.textContent).toContain("Data libur 2028 belum tersedia");
    fireEvent.click(button("Bulan berikutnya"));
    expect(document.querySelector("[data-calendar-summary]")!.textContent).toBe("Data libur 2028 belum tersedia");
    const coloured = [...document.querySelectorAll<HTMLElement>("[data-day] span:first-child")]
      .filter((s) => s.style.color === "rgb(241, 101, 127)")
      .map((s) => Number(s.textContent));
    expect(coloured).toEqual([6, 13, 20, 27]); // the Sundays of February 2028
  });

  it("a Saturday with only a commemoration is pale and regular with a dot", () => {
    show(new Date(2026, 4, 4, 9));
    const cell = dayCell(2);
    expect(cell.style.fontWeight).toBe("400");
    expect(cell.style.color).toBe("rgba(255, 255, 255, 0.5)");
    expect(document.querySelector('[data-day="2"] [data-dot]')).not.toBeNull();
  });
});

describe("CalendarView in other languages", () => {
  it("English uses the US list and the next day off counts in days", () => {
    show(new Date(2026, 11, 26, 9), "en");
    expect(next()).toContain("New Year's Day");
    fireEvent.click(dayCell(25));
    expect(document.querySelector("[data-calendar-day]")!.textContent).toContain("Christmas Day");
  });
});
