// The page's own estimate of a day's prayer times from the sun's position,
// used while the calendar service's month is missing.

export interface PrayerDay {
  fajr: Date;
  sunrise: Date;
  dhuhr: Date;
  asr: Date;
  maghrib: Date;
  isha: Date;
}

export type PrayerKey = "fajr" | "dhuhr" | "asr" | "maghrib" | "isha";
export const PRAYER_ORDER: readonly PrayerKey[] = ["fajr", "dhuhr", "asr", "maghrib", "isha"];

const RAD = Math.PI / 180;
const sin = (d: number) => Math.sin(d * RAD);
const cos = (d: number) => Math.cos(d * RAD);
const mod = (a: number, n: number) => ((a % n) + n) % n;

/** Julian day at 0 h UT of a calendar date (Meeus). */
export function julianDay(y: number, m: number, d: number): number {
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  const a = Math.floor(y / 100);
  const b = 2 - a + Math.floor(a / 4);
  return Math.floor(365.25 * (y + 4716)) + Math.floor(30.6001 * (m + 1)) + d + b - 1524.5;
}

export function computePrayerTimes(y: number, m: number, d: number, lat: number, lng: number): PrayerDay {
  const D = julianDay(y, m, d) - lng / 360 - 2451545;
  const g = mod(357.529 + 0.98560028 * D, 360);
  const q = mod(280.459 + 0.98564736 * D, 360);
  const L = mod(q + 1.915 * sin(g) + 0.02 * sin(2 * g), 360);
  const e = 23.439 - 0.00000036 * D;
  const ra = mod(Math.atan2(cos(e) * sin(L), cos(L)) / RAD / 15, 24);
  const decl = Math.asin(sin(e) * sin(L)) / RAD;
  // q and the right ascension each wrap at 360°, on different days near the
  // March equinox: their difference (the equation of time, minutes long) is
  // taken within ±12 h, or noon would jump a whole day back.
  const noon = 12 - (mod(q / 15 - ra + 12, 24) - 12);

  // Hours between noon and the sun at depression α; null when it never gets there.
  const span = (alpha: number): number | null => {
    const c = (-sin(alpha) - sin(decl) * sin(lat)) / (cos(decl) * cos(lat));
    return Math.abs(c) <= 1 ? Math.acos(c) / RAD / 15 : null;
  };
  const asrAngle = -Math.atan(1 / (1 + Math.tan(Math.abs(lat - decl) * RAD))) / RAD;

  // Where the sun neither rises nor sets, sunrise and sunset meet at noon
  // (polar night) or sit 12 h away from it (midnight sun).
  const sunSpan =
    span(0.833) ?? ((-sin(0.833) - sin(decl) * sin(lat)) / (cos(decl) * cos(lat)) > 1 ? 0 : 12);
  // Where the sun never reaches the fajr or isha depression (high latitudes
  // in summer), a seventh of the night from sunset or before sunrise.
  const seventh = (24 - 2 * sunSpan) / 7;
  const fajrSpan = span(20) ?? sunSpan + seventh;
  const ishaSpan = span(18) ?? sunSpan + seventh;
  const asrSpan = span(asrAngle) ?? sunSpan;

  const midnight = Date.UTC(y, m - 1, d);
  const at = (hours: number, adjustMin: number) =>
    new Date(midnight + (hours - lng / 15) * 3_600_000 + adjustMin * 60_000);
  const sunrise = at(noon - sunSpan, -2);
  const dhuhr = at(noon, 2);
  const maghrib = at(noon + sunSpan, 2);
  // The minute adjustments and the polar fallbacks must not swap neighbours.
  const clampTime = (t: Date, lo: Date, hi: Date) => new Date(Math.min(hi.getTime(), Math.max(lo.getTime(), t.getTime())));
  const far = new Date(8.64e15);
  return {
    fajr: clampTime(at(noon - fajrSpan, 2), new Date(-8.64e15), sunrise),
    sunrise,
    dhuhr,
    asr: clampTime(at(noon + asrSpan, 2), dhuhr, maghrib),
    maghrib,
    isha: clampTime(at(noon + ishaSpan, 2), maghrib, far),
  };
}
