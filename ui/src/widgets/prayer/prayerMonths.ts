// Months of the prayer-times calendar service: fetched once per place and
// month, kept in a page-wide memory cache and in local storage.
import { fetchBoundedJson } from "../../shared";
import { computePrayerTimes, type PrayerDay } from "./computePrayer";
import { zonedWallTime } from "./timeZones";

export interface PrayerMonth {
  tz: string;
  days: Record<number, string[]>; // day -> fajr, sunrise, dhuhr, asr, maghrib, isha as "HH:MM"
}

export const PRAYER_KEY_PREFIX = "tarnel.prayer.";
const MAX_STORED_MONTHS = 24;
const FETCH_TIMEOUT_MS = 10_000;
// A month of days, each with its timings, dates and method: some 60 kB.
const MONTH_ANSWER_MAX = 512 * 1024;
const TIMING_NAMES = ["Fajr", "Sunrise", "Dhuhr", "Asr", "Maghrib", "Isha"];

// Page-wide: filled by `ensurePrayerMonth`, read by `resolvePrayerDay`; the page is one thread.
export const PRAYER_MONTHS = new Map<string, PrayerMonth>();
const inFlight = new Map<string, Promise<boolean>>();

export function monthKey(year: number, month: number, lat: number, lng: number): string {
  return `${year}-${month}-${lat.toFixed(2)}_${lng.toFixed(2)}`;
}

/** The first h:mm or hh:mm in a text, hours padded ("4:37 (WIB)" -> "04:37"). */
export function normaliseClock(text: unknown): string | null {
  if (typeof text !== "string") return null;
  const m = /(\d{1,2}):(\d{2})/.exec(text);
  return m ? `${m[1].padStart(2, "0")}:${m[2]}` : null;
}

type Json = Record<string, unknown>;
const obj = (v: unknown): Json | null => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Json) : null);

/** The month record in a service answer; throws with the reason otherwise. */
export function parsePrayerMonth(body: unknown): PrayerMonth {
  const b = obj(body);
  if (!b || b.code !== 200 || !Array.isArray(b.data)) throw new Error("Respons tidak valid");
  let tz: string | null = null;
  const days: Record<number, string[]> = {};
  for (const entry of b.data) {
    const e = obj(entry);
    const timings = obj(e?.timings);
    if (!e || !timings) continue;
    const times = TIMING_NAMES.map((n) => normaliseClock(timings[n]));
    const day = Number(obj(obj(e.date)?.gregorian)?.day);
    const zone = obj(e.meta)?.timezone;
    if (typeof zone === "string" && zone !== "") tz = zone;
    if (times.every((t) => t !== null) && Number.isInteger(day) && day >= 1 && day <= 31) days[day] = times as string[];
  }
  if (!tz || Object.keys(days).length === 0) throw new Error("Data kosong");
  return { tz, days };
}

export function prayerMonthUrl(base: string, year: number, month: number, lat: number, lng: number): string {
  const q = new URLSearchParams({ latitude: lat.toFixed(4), longitude: lng.toFixed(4), method: "20" });
  return `${base}/v1/calendar/${year}/${month}?${q}`;
}

export async function fetchPrayerMonth(url: string): Promise<PrayerMonth> {
  return parsePrayerMonth(await fetchBoundedJson(url, { maxBytes: MONTH_ANSWER_MAX, timeoutMs: FETCH_TIMEOUT_MS }));
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** Writes a month; a 25th stored month clears all of them first. */
export function storePrayerMonth(store: Storage, key: string, month: PrayerMonth): void {
  try {
    const own = PRAYER_KEY_PREFIX + key;
    const others: string[] = [];
    for (let i = 0; i < store.length; i++) {
      const k = store.key(i);
      if (k?.startsWith(PRAYER_KEY_PREFIX) && k !== own) others.push(k);
    }
    if (others.length >= MAX_STORED_MONTHS) for (const k of others) store.removeItem(k);
    store.setItem(own, JSON.stringify(month));
  } catch {
    // a full or disabled storage: the month stays in memory
  }
}

const CLOCK = /^\d{2}:\d{2}$/;

/** A stored month as it was written, or null: anything else would throw while the view draws. */
export function storedMonth(v: unknown): PrayerMonth | null {
  const m = obj(v);
  const days = obj(m?.days);
  if (!m || !days || typeof m.tz !== "string" || m.tz === "") return null;
  const entries = Object.entries(days);
  if (entries.length === 0) return null;
  for (const [day, times] of entries) {
    const n = Number(day);
    if (!Number.isInteger(n) || n < 1 || n > 31) return null;
    if (!Array.isArray(times) || times.length !== 6 || !times.every((t) => typeof t === "string" && CLOCK.test(t))) return null;
  }
  return { tz: m.tz, days: days as PrayerMonth["days"] };
}

// A stored month that does not read back whole is dropped: the service is
// asked for it again.
function readStoredMonth(store: Storage | null, key: string): PrayerMonth | null {
  try {
    const raw = store?.getItem(PRAYER_KEY_PREFIX + key);
    if (!raw) return null;
    let parsed: unknown = null;
    try {
      parsed = JSON.parse(raw);
    } catch {
      // unreadable: dropped below
    }
    const m = storedMonth(parsed);
    if (!m) store?.removeItem(PRAYER_KEY_PREFIX + key);
    return m;
  } catch {
    return null;
  }
}

/** True once the month is in memory; one shared request per month. */
export function ensurePrayerMonth(
  base: () => Promise<string>,
  year: number,
  month: number,
  lat: number,
  lng: number,
): Promise<boolean> {
  const key = monthKey(year, month, lat, lng);
  if (PRAYER_MONTHS.has(key)) return Promise.resolve(true);
  const store = storage();
  const stored = readStoredMonth(store, key);
  if (stored) {
    PRAYER_MONTHS.set(key, stored);
    return Promise.resolve(true);
  }
  let p = inFlight.get(key);
  if (!p) {
    p = base()
      .then((b) => fetchPrayerMonth(prayerMonthUrl(b, year, month, lat, lng)))
      .then(
        (m) => {
          PRAYER_MONTHS.set(key, m);
          if (store) storePrayerMonth(store, key, m);
          return true;
        },
        () => false,
      )
      .finally(() => inFlight.delete(key));
    inFlight.set(key, p);
  }
  return p;
}

/** A day's times: the service's when its month is here, else the estimate. */
export function resolvePrayerDay(y: number, m: number, d: number, lat: number, lng: number): PrayerDay {
  const month = PRAYER_MONTHS.get(monthKey(y, m, lat, lng));
  const times = month?.days[d];
  if (!month || !times) return computePrayerTimes(y, m, d, lat, lng);
  const [fajr, sunrise, dhuhr, asr, maghrib, isha] = times.map((t) => {
    const [h, min] = t.split(":").map(Number);
    return zonedWallTime(y, m, d, h, min, month.tz);
  });
  return { fajr, sunrise, dhuhr, asr, maghrib, isha };
}
