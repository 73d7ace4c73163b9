import type { TrackingDeps, TrackingServices } from "./trackingLocation";
import { GEOLOCATION_MAX_AGE_MS, GEOLOCATION_TIMEOUT_MS } from "./trackingLocation";

import { fetchBoundedJson, pageStorage, writeLocal } from "../../shared";

export { webServices, type WebServices } from "../../shared";

// The reverse geocoder's and the IP service's answers: one place, a few kB.
const ANSWER_MAX = 64 * 1024;

function fetchJson(url: string, timeoutMs: number): Promise<unknown> {
  return fetchBoundedJson(url, { maxBytes: ANSWER_MAX, timeoutMs, headers: { accept: "application/json" } });
}

// The page's storage; a write on a full storage first lets the caches give room.
function localStore(): TrackingDeps["storage"] {
  const storage = pageStorage();
  if (!storage) return null;
  return {
    getItem: (key) => storage.getItem(key),
    setItem: (key, value) => {
      if (!writeLocal(storage, key, value)) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    },
  };
}

function currentPosition(): Promise<{ lat: number; lng: number }> {
  return new Promise((resolve, reject) => {
    if (!navigator.geolocation) return reject(new Error("Geolocation tidak didukung"));
    navigator.geolocation.getCurrentPosition(
      (p) => resolve({ lat: p.coords.latitude, lng: p.coords.longitude }),
      reject,
      { enableHighAccuracy: false, timeout: GEOLOCATION_TIMEOUT_MS, maximumAge: GEOLOCATION_MAX_AGE_MS },
    );
  });
}

/** The browser's own facilities behind the estimate. */
export function browserTrackingDeps(services: TrackingServices): TrackingDeps {
  return {
    services,
    fetchJson,
    storage: localStore(),
    now: () => Date.now(),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    currentPosition,
  };
}
