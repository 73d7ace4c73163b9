// Shared by the prayer and sky tests: a seeded random source and a day of
// prayer times on round hours.
import type { PrayerDay } from "./computePrayer";

export const H = 3_600_000;

// A seeded source (mulberry32), so random shapes and events repeat.
export function seeded(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Fajr 04:30, sunrise 06:00, dhuhr 12:00, asr 15:00, maghrib 18:00, isha 19:15 (UTC) of the day starting at `base`.
export function testPrayerDay(base: number): PrayerDay {
  return {
    fajr: new Date(base + 4.5 * H),
    sunrise: new Date(base + 6 * H),
    dhuhr: new Date(base + 12 * H),
    asr: new Date(base + 15 * H),
    maghrib: new Date(base + 18 * H),
    isha: new Date(base + 19.25 * H),
  };
}
