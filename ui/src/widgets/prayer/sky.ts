// The sky's pure rules: colour and stars over the day, the moon's phase, the
// lightning's flash and shape. Random sources come in, so tests can seed them.
import type { PrayerDay } from "./computePrayer";

export type Rgb = [number, number, number];
export interface SkyKey {
  t: number;
  color: Rgb;
  stars: number;
}

const MIN = 60_000;
export const hex = (h: string): Rgb => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)) as Rgb;

export function skyKeyframes(day: PrayerDay): SkyKey[] {
  const k = (t: number, c: string, stars: number): SkyKey => ({ t, color: hex(c), stars });
  return [
    k(day.fajr.getTime() - 90 * MIN, "#7c8cff", 1),
    k(day.fajr.getTime(), "#8f9dff", 0.9),
    k(day.sunrise.getTime(), "#ff9f6b", 0.08),
    k(day.sunrise.getTime() + 70 * MIN, "#ffd36b", 0),
    k(day.dhuhr.getTime(), "#5ec2ff", 0),
    k(day.asr.getTime(), "#ffc24d", 0),
    k(day.maghrib.getTime() - 35 * MIN, "#ffa24d", 0),
    k(day.maghrib.getTime(), "#ff6f5e", 0.15),
    k(day.isha.getTime(), "#a58bff", 0.8),
    k(day.isha.getTime() + 90 * MIN, "#7c8cff", 1),
  ].sort((a, b) => a.t - b.t);
}

export function skyAt(keys: readonly SkyKey[], t: number): { color: Rgb; stars: number } {
  if (t <= keys[0].t) return { color: keys[0].color, stars: keys[0].stars };
  const last = keys[keys.length - 1];
  if (t >= last.t) return { color: last.color, stars: last.stars };
  let i = 0;
  while (keys[i + 1].t <= t) i++;
  const a = keys[i];
  const b = keys[i + 1];
  const e = (t - a.t) / (b.t - a.t);
  const s = e * e * (3 - 2 * e);
  return {
    color: a.color.map((c, j) => c + (b.color[j] - c) * s) as Rgb,
    stars: a.stars + (b.stars - a.stars) * s,
  };
}

export const rgbCss = ([r, g, b]: Rgb, alpha = 1) =>
  `rgba(${Math.round(r)}, ${Math.round(g)}, ${Math.round(b)}, ${alpha})`;

const NEW_MOON_2000 = Date.UTC(2000, 0, 6, 18, 14);
const SYNODIC_DAYS = 29.530588853;

/** 0 new, 0.25 first quarter, 0.5 full, 0.75 last quarter. */
export function moonPhase(ms: number): number {
  const days = (ms - NEW_MOON_2000) / 86_400_000;
  return (((days % SYNODIC_DAYS) + SYNODIC_DAYS) % SYNODIC_DAYS) / SYNODIC_DAYS;
}

export const BOLT_LIFE_S = 0.55;

/** A bolt's brightness at its age in seconds: two flickers, then a fade. */
export function lightningEnvelope(life: number): number {
  if (life < 0.07) return 1;
  if (life < 0.13) return 0.25;
  if (life < 0.22) return 0.95;
  return Math.max(0, (0.95 * (BOLT_LIFE_S - life)) / (BOLT_LIFE_S - 0.22));
}

export type Random = () => number;
export const between = (rnd: Random, a: number, b: number) => a + (b - a) * rnd();

export interface Bolt {
  main: [number, number][];
  branches: [number, number][][];
}

export function makeLightning(w: number, h: number, rnd: Random): Bolt {
  const main: [number, number][] = [];
  let x = w * between(rnd, 0.12, 0.88);
  let y = -4;
  const end = h * between(rnd, 0.7, 1);
  main.push([x, y]);
  while (y < end) {
    y += between(rnd, 5, 11);
    x += between(rnd, -9, 9);
    main.push([x, y]);
  }
  const branches: [number, number][][] = [];
  if (main.length > 6) {
    const count = rnd() < 0.6 ? 2 : 1;
    for (let b = 0; b < count; b++) {
      const from = Math.floor(between(rnd, main.length / 3, main.length - 2));
      let [bx, by] = main[from];
      const stop = by + h * between(rnd, 0.2, 0.4);
      const drift = between(rnd, 2, 4) * (rnd() < 0.5 ? -1 : 1);
      const branch: [number, number][] = [[bx, by]];
      while (by < stop) {
        by += between(rnd, 5, 11);
        bx += between(rnd, -7, 7) + drift;
        branch.push([bx, by]);
      }
      branches.push(branch);
    }
  }
  return { main, branches };
}

// Weather tables by level 1..3 (index 0: none).
export const RAIN_COVER = [0, 0.5, 0.75, 0.92];
export const SNOW_COVER = [0, 0.35, 0.5, 0.7];
export const RAIN_CLOUDINESS = [0, 0.55, 0.75, 0.9];
export const SNOW_CLOUDINESS = [0, 0.5, 0.65, 0.8];
export const RAIN_RATE = [0, 30, 70, 130];
export const SNOW_RATE = [0, 16, 36, 70];

export function skyCover(rain: number, snow: number, cloud: number): number {
  return rain > 0 ? RAIN_COVER[rain] : snow > 0 ? SNOW_COVER[snow] : cloud * 0.45;
}
export function cloudDensity(rain: number, snow: number, cloud: number): number {
  return rain > 0 ? RAIN_CLOUDINESS[rain] : snow > 0 ? SNOW_CLOUDINESS[snow] : cloud * 0.6;
}

/** The sun's place for the day fraction f (sunrise 0, maghrib 1); null off-sky. */
export function sunPlace(f: number, w: number, h: number): { x: number; y: number; s: number } | null {
  if (!(f > -0.15 && f < 1.15)) return null;
  const s = Math.sin(Math.PI * f);
  const y = h * 1.02 - s * h * 0.86;
  return y < h + 40 ? { x: w * (0.06 + 0.88 * f), y, s } : null;
}

/** The night's fraction (maghrib 0, sunrise 1) at `now` for today's times. */
export function nightFraction(now: number, day: PrayerDay): number {
  const DAY = 86_400_000;
  const maghrib = day.maghrib.getTime();
  const sunrise = day.sunrise.getTime();
  if (now >= maghrib) return (now - maghrib) / (sunrise + DAY - maghrib);
  if (now < sunrise) return (now - (maghrib - DAY)) / (sunrise - (maghrib - DAY));
  return (now - maghrib) / (sunrise + DAY - maghrib); // by day: negative, off-sky
}
