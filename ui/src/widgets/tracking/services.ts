import { invoke } from "../../bridge";
import type { TrackingDeps, TrackingServices } from "./trackingLocation";
import { GEOLOCATION_MAX_AGE_MS, GEOLOCATION_TIMEOUT_MS } from "./trackingLocation";

/** Where the usage heartbeat and its place lookups go, as the deployment says. */
export interface WebServices extends TrackingServices {
  /** Host of the analytics endpoint; null when none is configured. */
  analyticsHost: string | null;
}

function isServices(v: unknown): v is WebServices {
  if (typeof v !== "object" || v === null) return false;
  const s = v as Record<string, unknown>;
  return (
    typeof s.ipGeolocation === "string" &&
    typeof s.placeGeocoder === "string" &&
    (s.analyticsHost === null || typeof s.analyticsHost === "string")
  );
}

/**
 * The deployment's services; null when unknown. Asked afresh each time (an
 * inline command), so a page never holds on to an answer from before the
 * native side had read its deployment.
 */
export function webServices(): Promise<WebServices | null> {
  return invoke<unknown>("web_services").then(
    (v) => (isServices(v) ? v : null),
    () => null,
  );
}

async function fetchJson(url: string, timeoutMs: number): Promise<unknown> {
  const res = await fetch(url, { signal: AbortSignal.timeout(timeoutMs), headers: { accept: "application/json" } });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return res.json();
}

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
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
