import { describe, expect, it } from "vitest";
import { easterDate, type YMD } from "./dates";
import { hijriDates } from "./hijri";
import { buildYear, ruleProvider, type HolidayLanguage } from "./holidayRules";
import { indonesianHolidays } from "./indonesian";
import { lunarToSolar } from "./lunar";

const iso = (d: YMD) => `${d.year}-${String(d.month + 1).padStart(2, "0")}-${String(d.day).padStart(2, "0")}`;
const on = (lang: HolidayLanguage, y: number, m: number, d: number) =>
  buildYear(lang, y)
    .filter((h) => h.month === m - 1 && h.day === d)
    .map((h) => `${h.kind}:${h.name}`);

// Easter by Oudin's algorithm, an independent derivation of the same rule.
function oudin(y: number): string {
  const g = y % 19;
  const c = Math.floor(y / 100);
  const h = (c - Math.floor(c / 4) - Math.floor((8 * c + 13) / 25) + 19 * g + 15) % 30;
  const i = h - Math.floor(h / 28) * (1 - Math.floor(h / 28) * Math.floor(29 / (h + 1)) * Math.floor((21 - g) / 11));
  const j = (y + Math.floor(y / 4) + i + 2 - c + Math.floor(c / 4)) % 7;
  const l = i - j;
  const month = 3 + Math.floor((l + 40) / 44);
  const day = l + 28 - 31 * Math.floor(month / 4);
  return `${y}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

describe("calendar rules", () => {
  it("Easter 1900-2100 agrees with an independent algorithm and with known dates", () => {
    for (let y = 1900; y <= 2100; y++) expect(iso(easterDate(y)), String(y)).toBe(oudin(y));
    const known = ["1900-04-15", "1943-04-25", "1961-04-02", "2000-04-23", "2008-03-23", "2011-04-24", "2019-04-21", "2024-03-31", "2025-04-20", "2026-04-05", "2038-04-25", "2100-03-28"];
    for (const k of known) expect(iso(easterDate(Number(k.slice(0, 4))))).toBe(k);
  });

  it.each([
    [2023, "2023-01-22"],
    [2024, "2024-02-10"],
    [2025, "2025-01-29"],
    [2026, "2026-02-17"],
    [2027, "2027-02-06"],
    [2007, "2007-02-17"], // Vietnam a day before China that year
  ])("Tết %i falls on %s", (y, want) => {
    expect(iso(lunarToSolar(1, 1, y, 7))).toBe(want);
  });

  it("every lunar new year 2000-2100 falls between 21 January and 20 February, Mid-Autumn in September or early October", () => {
    for (let y = 2000; y <= 2100; y++) {
      for (const zone of [7, 8]) {
        const tet = lunarToSolar(1, 1, y, zone);
        const key = tet.month * 100 + tet.day;
        expect(tet.year, `${y}`).toBe(y);
        expect(key >= 21 && key <= 120, `${y} ${iso(tet)}`).toBe(true);
      }
      const moon = lunarToSolar(15, 8, y, 7);
      const key = moon.month * 100 + moon.day;
      expect(key >= 807 && key <= 908, `${y} ${iso(moon)}`).toBe(true);
    }
  });

  it("the Chinese new year at UTC+8 and the Mid-Autumn festival", () => {
    expect(iso(lunarToSolar(1, 1, 2007, 8))).toBe("2007-02-18");
    expect(iso(lunarToSolar(15, 8, 2025, 7))).toBe("2025-10-06");
    expect(iso(lunarToSolar(15, 8, 2023, 7))).toBe("2023-09-29");
  });

  it.each([
    // 2023 had a leap second month, 2020 a leap fourth month.
    [10, 3, 2023, "2023-04-29"],
    [5, 5, 2023, "2023-06-22"],
    [15, 7, 2023, "2023-08-30"],
    [15, 7, 2020, "2020-09-02"],
    [15, 8, 2020, "2020-10-01"],
  ])("lunar %i/%i of %i after a leap month is %s", (d, m, y, want) => {
    expect(iso(lunarToSolar(d, m, y, 7))).toBe(want);
  });
});

describe("holiday lists by language", () => {
  it.each<[HolidayLanguage, number, number, number, string[]]>([
    ["en", 2021, 7, 5, ["libur:Independence Day (observed)"]],
    ["en", 2027, 12, 24, ["libur:Christmas Day (observed)", "peringatan:Christmas Eve"]],
    // 1 January 2028 is a Saturday: its day off is in 2027.
    ["en", 2027, 12, 31, ["libur:New Year's Day (observed)", "peringatan:New Year's Eve"]],
    ["en", 2026, 11, 3, ["peringatan:Election Day"]],
    ["en", 2027, 11, 2, []],
    ["en", 2020, 6, 19, []], // Juneteenth from 2021
    ["vi", 2026, 2, 16, ["libur:Tết Nguyên đán (Giao thừa)"]],
    ["vi", 2026, 2, 20, ["libur:Tết Nguyên đán (Mùng 4)"]],
    ["es", 2026, 4, 3, ["libur:Viernes Santo"]],
    ["es", 2026, 5, 3, ["peringatan:Día de la Madre"]],
    ["fil", 2026, 2, 17, ["libur:Bagong Taon ng mga Tsino"]],
    ["fil", 2026, 8, 31, ["libur:Araw ng mga Bayani"]],
  ])("%s %i-%i-%i carries %j", (lang, y, m, d, want) => {
    expect(on(lang, y, m, d)).toEqual(want);
  });

  it("Vietnam's Tết runs from Giao thừa through Mùng 4 in 2026", () => {
    const feb = buildYear("vi", 2026).filter((h) => h.month === 1 && h.name.startsWith("Tết Nguyên đán"));
    expect(feb.map((h) => h.day)).toEqual([16, 17, 18, 19, 20]);
  });

  it("a Hijri day that falls twice in a year gives both dates", () => {
    expect(hijriDates(2027).get("7-27")?.map(iso)).toEqual(["2027-01-05", "2027-12-25"]);
    expect(on("ar", 2027, 1, 5)).toContain("peringatan:الإسراء والمعراج");
    expect(on("ar", 2027, 12, 25)).toContain("peringatan:الإسراء والمعراج");
    expect(on("fil", 2033, 1, 3)).toEqual(["libur:Eid'l Fitr"]);
    expect(on("fil", 2033, 12, 23)).toEqual(["libur:Eid'l Fitr"]);
  });

  it("every year 2000-2100 has Eid al-Fitr and Eid al-Adha, once or twice each in the Hijri map", () => {
    for (let y = 2000; y <= 2100; y++) {
      const map = hijriDates(y);
      for (const key of ["10-1", "12-10"]) {
        const n = map.get(key)?.length ?? 0;
        expect(n >= 1 && n <= 2, `${y} ${key}`).toBe(true);
      }
    }
  });

  it("Arabic without an Islamic calendar in the platform has only the three fixed dates", () => {
    const none = { hijri: () => new Map() };
    const list = buildYear("ar", 2026, none);
    expect(list.map((h) => `${h.month + 1}/${h.day} ${h.kind}`)).toEqual(["2/22 libur", "3/11 peringatan", "9/23 libur"]);
    // and a formatter that falls back to the Gregorian calendar gives no Hijri map
    const gregorian = () => new Intl.DateTimeFormat("en-US", { timeZone: "UTC" });
    expect(hijriDates(2026, gregorian).size).toBe(0);
  });

  it("Saudi Founding Day and Flag Day appear only from the years they were first kept", () => {
    const none = { hijri: () => new Map() };
    expect(buildYear("ar", 2021, none).map((h) => h.name)).toEqual(["اليوم الوطني السعودي"]);
    expect(buildYear("ar", 2022, none)).toHaveLength(2);
  });

  it("a builder that throws gives an empty list", () => {
    const broken = { hijri: () => { throw new Error("no formatter"); } };
    expect(buildYear("ar", 2026, broken)).toEqual([]);
  });

  it.each<[HolidayLanguage, [number, number, number], number, string]>([
    ["en", [2026, 11, 26], 6, "New Year's Day"],
    ["en", [2027, 11, 26], 5, "New Year's Day (observed)"],
    ["en", [2026, 6, 4], 0, "Independence Day"],
    ["vi", [2026, 1, 10], 6, "Tết Nguyên đán (Giao thừa)"],
  ])("the next day off in %s from %j is %i days away: %s", (lang, [y, m, d], days, name) => {
    const next = ruleProvider(lang).nextOffDay(y, m, d);
    expect(next?.days).toBe(days);
    expect(next?.holiday.name).toBe(name);
  });
});

describe("Indonesian holidays", () => {
  it.each([
    [[2026, 11, 25], 0, "2026-12-25", "Hari Raya Natal"],
    [[2026, 11, 26], 6, "2027-01-01", "Tahun Baru Masehi"],
    [[2026, 4, 15], 0, "2026-05-15", "Cuti Bersama Kenaikan Yesus Kristus"], // leave days count too
    [[2026, 4, 2], 12, "2026-05-14", "Kenaikan Yesus Kristus"],
  ] as const)("the next day off from %j is in %i days: %s", ([y, m, d], days, date, name) => {
    const next = indonesianHolidays.nextOffDay(y, m, d);
    expect(next?.days).toBe(days);
    expect(iso(next!.date)).toBe(date);
    expect(next?.holiday.name).toBe(name);
  });

  it("has data for 2026 and 2027 only; 2028 keeps the commemorations and has no next day off", () => {
    expect([2025, 2026, 2027, 2028].map(indonesianHolidays.hasHolidayData)).toEqual([false, true, true, false]);
    expect(indonesianHolidays.nextOffDay(2028, 0, 1)).toBeNull();
    expect(indonesianHolidays.monthEvents(2028, 4).map((e) => e.kind)).toEqual(["peringatan", "peringatan"]);
  });

  it("lists a day's rows by kind and the month day by day", () => {
    // 2027-05-20: Waisak (libur) and Hari Kebangkitan Nasional (peringatan)
    const may = indonesianHolidays.monthEvents(2027, 4).filter((e) => e.day === 20);
    expect(may.map((e) => e.kind)).toEqual(["libur", "peringatan"]);
    const march = indonesianHolidays.monthEvents(2026, 2).map((e) => e.day);
    expect(march).toEqual([...march].sort((a, b) => a - b));
    expect(indonesianHolidays.monthEvents(2026, 2).find((e) => e.day === 23)).toEqual({ day: 23, name: "Cuti Bersama Idulfitri", kind: "cuti" });
  });
});
