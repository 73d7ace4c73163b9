// Month and weekday names in the UI locale, from the platform's date
// formatter (en-US when the locale is rejected).
export interface CalendarNames {
  months: string[];
  monthsShort: string[];
  weekdays: string[]; // Sunday first
  weekdayLetters: string[]; // Sunday first
}

const cache = new Map<string, CalendarNames>();

export function calendarNames(locale: string): CalendarNames {
  const hit = cache.get(locale);
  if (hit) return hit;
  let names: CalendarNames;
  try {
    names = build(locale);
  } catch {
    names = build("en-US");
  }
  cache.set(locale, names);
  return names;
}

function build(locale: string): CalendarNames {
  const fmt = (o: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(locale, { ...o, timeZone: "UTC" });
  const long = fmt({ month: "long" });
  const short = fmt({ month: "short" });
  const wd = fmt({ weekday: "long" });
  const narrow = fmt({ weekday: "narrow" });
  const month = (m: number) => new Date(Date.UTC(2026, m, 1));
  const day = (w: number) => new Date(Date.UTC(2026, 1, 1 + w)); // 2026-02-01 is a Sunday
  const range = (n: number) => Array.from({ length: n }, (_, i) => i);
  return {
    months: range(12).map((m) => long.format(month(m))),
    monthsShort: range(12).map((m) => short.format(month(m))),
    weekdays: range(7).map((w) => wd.format(day(w))),
    weekdayLetters: range(7).map((w) => narrow.format(day(w))),
  };
}
