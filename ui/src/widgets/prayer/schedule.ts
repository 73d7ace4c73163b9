// Which prayer is next, how far the day has gone, and the countdown's text.
import { PRAYER_ORDER, type PrayerDay, type PrayerKey } from "./computePrayer";
import { datePartsInZone } from "./timeZones";

export type Resolve = (year: number, month: number, day: number) => PrayerDay;

export interface PrayerMark {
  key: PrayerKey;
  time: Date;
}

export interface PrayerSchedule {
  today: PrayerDay;
  next: PrayerMark;
  prev: PrayerMark;
}

// The calendar date `days` away, in plain UTC arithmetic (month ends, leap years).
function shifted(y: number, m: number, d: number, days: number): [number, number, number] {
  const t = new Date(Date.UTC(y, m - 1, d + days));
  return [t.getUTCFullYear(), t.getUTCMonth() + 1, t.getUTCDate()];
}

export function prayerSchedule(now: Date, tz: string, resolve: Resolve): PrayerSchedule {
  const { year, month, day } = datePartsInZone(now, tz);
  const today = resolve(year, month, day);
  const t = now.getTime();
  const nextKey = PRAYER_ORDER.find((k) => today[k].getTime() > t);
  const prevKey = [...PRAYER_ORDER].reverse().find((k) => today[k].getTime() <= t);
  const next: PrayerMark = nextKey
    ? { key: nextKey, time: today[nextKey] }
    : { key: "fajr", time: resolve(...shifted(year, month, day, 1)).fajr };
  const prev: PrayerMark = prevKey
    ? { key: prevKey, time: today[prevKey] }
    : { key: "isha", time: resolve(...shifted(year, month, day, -1)).isha };
  return { today, next, prev };
}

/** Whole minutes left, at least one, as the message key and its values. */
export function formatCountdown(ms: number): { key: string; vars: { h?: number; m: number } } {
  const minutes = Math.max(1, Math.ceil(ms / 60_000));
  if (minutes >= 60) return { key: "prayer.countdown.hm", vars: { h: Math.floor(minutes / 60), m: minutes % 60 } };
  return { key: "prayer.countdown.m", vars: { m: minutes } };
}

/** Position along the five prayers (0..4) and whether it is night. */
export function arcPosition(now: number, times: readonly number[]): { pos: number; night: boolean } {
  if (now < times[0]) return { pos: 0, night: true };
  if (now >= times[4]) return { pos: 4, night: true };
  for (let i = 0; i < 4; i++) {
    if (now < times[i + 1]) return { pos: i + (now - times[i]) / (times[i + 1] - times[i]), night: false };
  }
  return { pos: 4, night: true };
}

export const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);
