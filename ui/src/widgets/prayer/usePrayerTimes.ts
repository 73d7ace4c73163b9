// The month records the prayer view needs (yesterday's, today's and
// tomorrow's months), loaded when the place or the day changes and retried
// every 30 s while one is missing.
import { useEffect, useMemo, useState } from "react";
import { serviceHosts } from "../location/hosts";
import type { PrayerDay } from "./computePrayer";
import { PRAYER_MONTHS, ensurePrayerMonth, monthKey, resolvePrayerDay } from "./prayerMonths";
import { localTimeZone } from "./timeZones";

export const PRAYER_RETRY_MS = 30_000;

export interface PrayerTimes {
  resolve(year: number, month: number, day: number): PrayerDay;
  tz: string;
  estimate: boolean;
}

/** Distinct local months of yesterday, today and tomorrow. */
export function neighbourMonths(now: Date): [number, number][] {
  const out: [number, number][] = [];
  for (const d of [-1, 0, 1]) {
    const t = new Date(now.getFullYear(), now.getMonth(), now.getDate() + d);
    const ym: [number, number] = [t.getFullYear(), t.getMonth() + 1];
    if (!out.some(([y, m]) => y === ym[0] && m === ym[1])) out.push(ym);
  }
  return out;
}

const calendarHost = () => serviceHosts().then((h) => h.prayerCalendar);

export function usePrayerTimes(lat: number, lng: number, now: Date): PrayerTimes {
  const [retry, setRetry] = useState(0);
  const [settled, setSettled] = useState(0);
  const dayKey = `${now.getFullYear()}-${now.getMonth()}-${now.getDate()}`;

  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const months = neighbourMonths(new Date());
    void Promise.all(months.map(([y, m]) => ensurePrayerMonth(calendarHost, y, m, lat, lng))).then((ok) => {
      if (!live) return;
      setSettled((n) => n + 1);
      if (ok.includes(false)) timer = setTimeout(() => setRetry((n) => n + 1), PRAYER_RETRY_MS);
    });
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [lat, lng, dayKey, retry]);

  // The view resolves the same day every second: the days stay until the
  // place changes or a month arrives.
  const resolve = useMemo(() => {
    const days = new Map<string, PrayerDay>();
    return (y: number, m: number, d: number) => {
      const key = `${y}-${m}-${d}`;
      let day = days.get(key);
      if (!day) {
        if (days.size >= 4) days.clear();
        day = resolvePrayerDay(y, m, d, lat, lng);
        days.set(key, day);
      }
      return day;
    };
  }, [lat, lng, settled]);
  const current = PRAYER_MONTHS.get(monthKey(now.getFullYear(), now.getMonth() + 1, lat, lng));
  const tz = current?.tz ?? localTimeZone();
  const estimate = !current;
  // One object while nothing in it changed: the menu's memoised views rest.
  return useMemo(() => ({ resolve, tz, estimate }), [resolve, tz, estimate]);
}
