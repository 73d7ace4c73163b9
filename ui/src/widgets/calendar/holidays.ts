// The holiday model shared by the Indonesian tables and the computed lists.
import type { YMD } from "./dates";

export type HolidayKind = "libur" | "cuti" | "peringatan";

export const HOLIDAY_KIND_ORDER: Record<HolidayKind, number> = { libur: 0, cuti: 1, peringatan: 2 };
export const HOLIDAY_COLOURS: Record<HolidayKind, string> = {
  // lightened just enough to read 4.5:1 on the frosted look's sheen
  libur: "#F1657F",
  cuti: "#F5A04B",
  peringatan: "#7FB7FF",
};
// The accent's texts (the month, the weekday over the day), lightened from
// #F0405F just enough to read 4.5:1 on the frosted look's sheen at the top.
export const CALENDAR_ACCENT = "#F36A82";
// Today's circle: the accent darkened (from #F0405F) just enough that its
// white number reads 4.5:1.
export const CALENDAR_TODAY_FILL = "#D83A56";
// The calendar's pale texts (Saturdays, weekday letters, the lines under the
// month): the faintest white that reads 4.5:1 on the frosted look's sheen.
export const CALENDAR_PALE = "rgba(255, 255, 255, 0.5)";

export interface Holiday {
  name: string;
  kind: HolidayKind;
}

export interface DayHoliday extends Holiday {
  day: number;
}

export interface NextOffDay {
  days: number;
  date: YMD;
  holiday: Holiday;
}

export interface HolidayProvider {
  monthEvents(year: number, month: number): DayHoliday[];
  nextOffDay(year: number, month: number, day: number): NextOffDay | null;
  hasHolidayData(year: number): boolean;
}
