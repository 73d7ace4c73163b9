// Calendar arithmetic on plain (year, month 0..11, day) dates, done in UTC so
// no time zone or daylight-saving change moves a day.

export interface YMD {
  year: number;
  month: number; // 0..11
  day: number;
}

export const utcDay = (y: number, m: number, d: number) => Math.floor(Date.UTC(y, m, d) / 86_400_000);

export function fromUtcDay(n: number): YMD {
  const t = new Date(n * 86_400_000);
  return { year: t.getUTCFullYear(), month: t.getUTCMonth(), day: t.getUTCDate() };
}

export const daysInMonth = (y: number, m: number) => new Date(Date.UTC(y, m + 1, 0)).getUTCDate();

// 0 = Sunday.
export const weekdayOf = (y: number, m: number, d: number) => new Date(Date.UTC(y, m, d)).getUTCDay();

export function addDays(date: YMD, n: number): YMD {
  return fromUtcDay(utcDay(date.year, date.month, date.day) + n);
}

// Easter Sunday by the anonymous Gregorian algorithm.
export function easterDate(y: number): YMD {
  const a = y % 19;
  const b = Math.floor(y / 100);
  const c = y % 100;
  const d = Math.floor(b / 4);
  const e = b % 4;
  const f = Math.floor((b + 8) / 25);
  const g = Math.floor((b - f + 1) / 3);
  const h = (19 * a + b - d - g + 15) % 30;
  const i = Math.floor(c / 4);
  const k = c % 4;
  const l = (32 + 2 * e + 2 * i - h - k) % 7;
  const m = Math.floor((a + 11 * h + 22 * l) / 451);
  const n = h + l - 7 * m + 114;
  return { year: y, month: Math.floor(n / 31) - 1, day: (n % 31) + 1 };
}

// The n-th given weekday (0 = Sunday) of a month, as a day of the month.
export function nthWeekday(y: number, m: number, weekday: number, n: number): number {
  return 1 + ((weekday - weekdayOf(y, m, 1) + 7) % 7) + 7 * (n - 1);
}

export function lastWeekday(y: number, m: number, weekday: number): number {
  const last = daysInMonth(y, m);
  return last - ((weekdayOf(y, m, last) - weekday + 7) % 7);
}
