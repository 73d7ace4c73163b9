// Time-zone arithmetic over the platform's date formatter: prayer times are
// wall-clock times of the place's zone, not of this machine's.

export interface DateParts {
  year: number;
  month: number; // 1..12
  day: number;
}

// One formatter per zone and kind; building them is the slow part.
const partsFormatters = new Map<string, Intl.DateTimeFormat | null>();
const clockFormatters = new Map<string, Intl.DateTimeFormat>();
const dateFormatters = new Map<string, Intl.DateTimeFormat>(); // by language and zone

function partsFormatter(zone: string): Intl.DateTimeFormat | null {
  if (!partsFormatters.has(zone)) {
    let f: Intl.DateTimeFormat | null = null;
    try {
      f = new Intl.DateTimeFormat("en-US", {
        timeZone: zone,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
    } catch {
      f = null; // an unknown zone
    }
    partsFormatters.set(zone, f);
  }
  return partsFormatters.get(zone) ?? null;
}

export function localTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** "HH:MM" on a 24-hour clock in the zone; local time for an unknown zone. */
export function formatTimeInZone(date: Date, zone: string): string {
  let f = clockFormatters.get(zone);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat("en-GB", { timeZone: zone, hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
    } catch {
      return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
    }
    clockFormatters.set(zone, f);
  }
  return f.format(date);
}

function wallParts(t: number, zone: string): number[] | null {
  const f = partsFormatter(zone);
  if (!f) return null;
  const out: Record<string, number> = {};
  for (const p of f.formatToParts(new Date(t))) if (p.type !== "literal") out[p.type] = Number(p.value);
  return [out.year, out.month, out.day, out.hour % 24, out.minute, out.second];
}

export function datePartsInZone(date: Date, zone: string): DateParts {
  const p = wallParts(date.getTime(), zone);
  if (!p) return { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate() };
  return { year: p[0], month: p[1], day: p[2] };
}

/** The zone's offset from UTC at instant t, in ms (0 for an unknown zone). */
export function zoneOffsetMs(t: number, zone: string): number {
  const whole = Math.floor(t / 1000) * 1000;
  const p = wallParts(whole, zone);
  if (!p) return 0;
  return Date.UTC(p[0], p[1] - 1, p[2], p[3], p[4], p[5]) - whole;
}

/**
 * The instant a wall-clock time reads in the zone. A time in a spring-forward
 * gap comes out one shift away from it, and a repeated autumn time as one of
 * its two instants (which one depends on the zone's side of UTC); both are
 * real instants, so nothing downstream sees an invalid date.
 */
export function zonedWallTime(y: number, m: number, d: number, h: number, min: number, zone: string): Date {
  const o = Date.UTC(y, m - 1, d, h, min);
  const first = o - zoneOffsetMs(o, zone);
  return new Date(o - zoneOffsetMs(first, zone));
}

/** A short weekday, day and month in the zone, in the UI's language. */
export function shortDateInZone(date: Date, zone: string, locale: string): string {
  const key = `${locale} ${zone}`;
  let f = dateFormatters.get(key);
  if (!f) {
    const opts: Intl.DateTimeFormatOptions = { weekday: "short", day: "numeric", month: "short" };
    try {
      f = new Intl.DateTimeFormat(locale, { ...opts, timeZone: zone });
    } catch {
      f = new Intl.DateTimeFormat(undefined, opts);
    }
    dateFormatters.set(key, f);
  }
  return f.format(date);
}
