// The Vietnamese and Chinese lunisolar calendar by the published new-moon
// and solar-term algorithm, with the time zone (hours) as a parameter:
// Vietnam counts at UTC+7, China at UTC+8, which is why their new years
// sometimes differ by a day.
import type { YMD } from "./dates";

const { floor, sin, PI } = Math;
const rad = PI / 180;

export function julianDayFromDate(d: number, m: number, y: number): number {
  const a = floor((14 - m) / 12);
  const yy = y + 4800 - a;
  const mm = m + 12 * a - 3;
  let jd = d + floor((153 * mm + 2) / 5) + 365 * yy + floor(yy / 4) - floor(yy / 100) + floor(yy / 400) - 32045;
  if (jd < 2299161) jd = d + floor((153 * mm + 2) / 5) + 365 * yy + floor(yy / 4) - 32083;
  return jd;
}

export function dateFromJulianDay(jd: number): YMD {
  let b: number;
  let c: number;
  if (jd > 2299160) {
    const a = jd + 32044;
    b = floor((4 * a + 3) / 146097);
    c = a - floor((b * 146097) / 4);
  } else {
    b = 0;
    c = jd + 32082;
  }
  const d = floor((4 * c + 3) / 1461);
  const e = c - floor((1461 * d) / 4);
  const m = floor((5 * e + 2) / 153);
  const day = e - floor((153 * m + 2) / 5) + 1;
  const month = m + 3 - 12 * floor(m / 10);
  const year = b * 100 + d - 4800 + floor(m / 10);
  return { year, month: month - 1, day };
}

export function newMoonDay(k: number, zone: number): number {
  const T = k / 1236.85;
  const T2 = T * T;
  const T3 = T2 * T;
  let jd1 = 2415020.75933 + 29.53058868 * k + 0.0001178 * T2 - 0.000000155 * T3;
  jd1 += 0.00033 * sin((166.56 + 132.87 * T - 0.009173 * T2) * rad);
  const M = 359.2242 + 29.10535608 * k - 0.0000333 * T2 - 0.00000347 * T3;
  const Mpr = 306.0253 + 385.81691806 * k + 0.0107306 * T2 + 0.00001236 * T3;
  const F = 21.2964 + 390.67050646 * k - 0.0016528 * T2 - 0.00000239 * T3;
  let C1 = (0.1734 - 0.000393 * T) * sin(M * rad) + 0.0021 * sin(2 * rad * M);
  C1 = C1 - 0.4068 * sin(Mpr * rad) + 0.0161 * sin(rad * 2 * Mpr);
  C1 = C1 - 0.0004 * sin(rad * 3 * Mpr);
  C1 = C1 + 0.0104 * sin(rad * 2 * F) - 0.0051 * sin(rad * (M + Mpr));
  C1 = C1 - 0.0074 * sin(rad * (M - Mpr)) + 0.0004 * sin(rad * (2 * F + M));
  C1 = C1 - 0.0004 * sin(rad * (2 * F - M)) - 0.0006 * sin(rad * (2 * F + Mpr));
  C1 = C1 + 0.001 * sin(rad * (2 * F - Mpr)) + 0.0005 * sin(rad * (2 * Mpr + M));
  const deltaT =
    T < -11
      ? 0.001 + 0.000839 * T + 0.0002261 * T2 - 0.00000845 * T3 - 0.000000081 * T * T3
      : -0.000278 + 0.000265 * T + 0.000262 * T2;
  return floor(jd1 + C1 - deltaT + 0.5 + zone / 24);
}

export function sunLongitudeSector(jdn: number, zone: number): number {
  const T = (jdn - 2451545.5 - zone / 24) / 36525;
  const T2 = T * T;
  const M = 357.5291 + 35999.0503 * T - 0.0001559 * T2 - 0.00000048 * T * T2;
  const L0 = 280.46645 + 36000.76983 * T + 0.0003032 * T2;
  let DL = (1.9146 - 0.004817 * T - 0.000014 * T2) * sin(rad * M);
  DL += (0.019993 - 0.000101 * T) * sin(rad * 2 * M) + 0.00029 * sin(rad * 3 * M);
  let L = (L0 + DL) * rad;
  L -= PI * 2 * floor(L / (PI * 2));
  return floor((L / PI) * 6);
}

export function lunarMonth11(y: number, zone: number): number {
  const off = julianDayFromDate(31, 12, y) - 2415021;
  const k = floor(off / 29.530588853);
  const nm = newMoonDay(k, zone);
  return sunLongitudeSector(nm, zone) >= 9 ? newMoonDay(k - 1, zone) : nm;
}

export function leapMonthOffset(a11: number, zone: number): number {
  const k = floor((a11 - 2415021.076998695) / 29.530588853 + 0.5);
  let last: number;
  let i = 1;
  let arc = sunLongitudeSector(newMoonDay(k + i, zone), zone);
  do {
    last = arc;
    i++;
    arc = sunLongitudeSector(newMoonDay(k + i, zone), zone);
  } while (arc !== last && i < 14);
  return i - 1;
}

// The solar date of a day of a (non-leap) lunar month; month 1..12.
export function lunarToSolar(day: number, month: number, year: number, zone: number): YMD {
  let a11: number;
  let b11: number;
  if (month < 11) {
    a11 = lunarMonth11(year - 1, zone);
    b11 = lunarMonth11(year, zone);
  } else {
    a11 = lunarMonth11(year, zone);
    b11 = lunarMonth11(year + 1, zone);
  }
  const k = floor(0.5 + (a11 - 2415021.076998695) / 29.530588853);
  let off = month - 11;
  if (off < 0) off += 12;
  if (b11 - a11 > 365 && off >= leapMonthOffset(a11, zone)) off += 1;
  return dateFromJulianDay(newMoonDay(k + off, zone) + day - 1);
}
