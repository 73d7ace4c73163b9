// The best position the web view's geolocation gives within a few seconds.
import type { ServiceHosts } from "./hosts";
import { reverseGeocode } from "./services";
import type { StoredLocation } from "./place";

export interface Fix {
  lat: number;
  lng: number;
  accuracy: number;
}

const WATCH_TIMEOUT_MS = 20_000;
const MAX_AGE_MS = 20_000;
const OVERALL_MS = 15_000;
const GOOD_M = 50;
const FAIR_M = 150;
const FAIR_AFTER_MS = 6000;

export function watchBestPosition(
  onAnswer: () => void,
  geo: Geolocation | undefined = typeof navigator !== "undefined" ? navigator.geolocation : undefined,
  now: () => number = Date.now,
): Promise<Fix> {
  if (!geo) return Promise.reject(new Error("Geolocation tidak didukung"));
  return new Promise((resolve, reject) => {
    const started = now();
    let best: Fix | null = null;
    let done = false;
    let id = 0;
    const finish = (err?: unknown) => {
      if (done) return;
      done = true;
      geo.clearWatch(id);
      clearTimeout(overall);
      if (best) resolve(best);
      else reject(err instanceof Error ? err : new Error(err ? String((err as GeolocationPositionError).message) : "GPS timeout"));
    };
    const overall = setTimeout(() => finish(), OVERALL_MS);
    id = geo.watchPosition(
      (p) => {
        onAnswer();
        if (now() - p.timestamp > MAX_AGE_MS) return;
        const fix = { lat: p.coords.latitude, lng: p.coords.longitude, accuracy: p.coords.accuracy };
        if (!best || fix.accuracy < best.accuracy) best = fix;
        if (best.accuracy <= GOOD_M || (best.accuracy <= FAIR_M && now() - started >= FAIR_AFTER_MS)) finish();
      },
      (e) => {
        onAnswer();
        if (e.code !== e.POSITION_UNAVAILABLE) finish(new Error(e.message || "GPS gagal"));
      },
      { enableHighAccuracy: true, timeout: WATCH_TIMEOUT_MS, maximumAge: 0 },
    );
  });
}

let shared: Promise<StoredLocation> | null = null;

/** A GPS place named by the geocoders; concurrent callers share one fix. */
export function gpsFix(hosts: () => Promise<ServiceHosts>, onAnswer: () => void): Promise<StoredLocation> {
  shared ??= (async () => {
    const fix = await watchBestPosition(onAnswer);
    const names = await reverseGeocode(await hosts(), fix.lat, fix.lng);
    return { lat: fix.lat, lng: fix.lng, ...names, source: "gps" as const, accuracy: fix.accuracy, at: Date.now() };
  })().finally(() => (shared = null));
  return shared;
}
