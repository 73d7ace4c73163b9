// The month grid and how each day looks, as pure rules.
import { daysInMonth, weekdayOf, type YMD } from "./dates";
import { CALENDAR_ACCENT, CALENDAR_PALE, HOLIDAY_COLOURS, type DayHoliday, type HolidayKind } from "./holidays";

// Weeks start on Monday: blanks (null) before the 1st and after the last
// day up to a full week.
export function monthGrid(year: number, month: number): (number | null)[] {
  const lead = (weekdayOf(year, month, 1) + 6) % 7;
  const n = daysInMonth(year, month);
  const cells: (number | null)[] = Array.from({ length: lead }, () => null);
  for (let d = 1; d <= n; d++) cells.push(d);
  while (cells.length % 7) cells.push(null);
  return cells;
}

export interface DayLook {
  color: string;
  bold: boolean;
  dot: boolean; // only commemorations
  circle: "today" | "selected" | "none";
}

export function dayLook(weekday: number, kinds: readonly HolidayKind[], isToday: boolean, isSelected: boolean): DayLook {
  const libur = kinds.includes("libur");
  const cuti = kinds.includes("cuti");
  const sunday = weekday === 0;
  const saturday = weekday === 6;
  let color = "white";
  if (sunday || libur) color = HOLIDAY_COLOURS.libur;
  else if (cuti) color = HOLIDAY_COLOURS.cuti;
  else if (saturday) color = CALENDAR_PALE;
  if (isToday) color = "white";
  return {
    color,
    bold: isToday || isSelected || libur || cuti || (!sunday && !saturday),
    dot: kinds.length > 0 && kinds.every((k) => k === "peringatan"),
    circle: isToday ? "today" : isSelected ? "selected" : "none",
  };
}

// The selected day in the shown month: the chosen one when it lies there,
// else today when the shown month is the current one.
export function selectedInMonth(shown: { year: number; month: number }, selected: YMD, today: YMD): number | null {
  if (selected.year === shown.year && selected.month === shown.month) return selected.day;
  if (today.year === shown.year && today.month === shown.month) return today.day;
  return null;
}

export function eventsByDay(events: readonly DayHoliday[]): Map<number, DayHoliday[]> {
  const map = new Map<number, DayHoliday[]>();
  for (const e of events) {
    const list = map.get(e.day);
    if (list) list.push(e);
    else map.set(e.day, [e]);
  }
  return map;
}

// In Indonesian month lists "Cuti Bersama" reads simply "Cuti".
export function listName(name: string, lang: string): string {
  return lang === "id" ? name.replace(/Cuti Bersama/g, "Cuti") : name;
}

export { CALENDAR_ACCENT };
