// Hijri (Umm al-Qura) month-days of a Gregorian year, from the platform's
// date formatter. A Hijri year is about 11 days shorter than a Gregorian
// one, so a month-day can fall twice in one year (27 Rajab 1448 and 1449
// both fall in 2027): every date is kept, not only the first.
import { daysInMonth, type YMD } from "./dates";

export const HIJRI_LOCALE = "en-u-ca-islamic-umalqura-nu-latn";

export type HijriMap = ReadonlyMap<string, readonly YMD[]>;

type MakeFormatter = (locale: string, options: Intl.DateTimeFormatOptions) => Intl.DateTimeFormat;
const platformFormatter: MakeFormatter = (locale, options) => new Intl.DateTimeFormat(locale, options);

// Keys are "month-day" (as "10-1"); empty when the platform has no Islamic calendar.
export function hijriDates(y: number, makeFormatter: MakeFormatter = platformFormatter): HijriMap {
  const map = new Map<string, YMD[]>();
  let fmt: Intl.DateTimeFormat;
  try {
    fmt = makeFormatter(HIJRI_LOCALE, { day: "numeric", month: "numeric", timeZone: "UTC" });
  } catch {
    return map;
  }
  if (!fmt.resolvedOptions().calendar.startsWith("islamic")) return map;
  for (let m = 0; m < 12; m++) {
    for (let d = 1, n = daysInMonth(y, m); d <= n; d++) {
      const parts = fmt.formatToParts(new Date(Date.UTC(y, m, d, 12)));
      const hm = parts.find((p) => p.type === "month")?.value;
      const hd = parts.find((p) => p.type === "day")?.value;
      if (!hm || !hd) continue;
      const key = `${Number(hm)}-${Number(hd)}`;
      const list = map.get(key);
      const date = { year: y, month: m, day: d };
      if (list) list.push(date);
      else map.set(key, [date]);
    }
  }
  return map;
}
