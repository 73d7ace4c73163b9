// The chosen place: kept in local storage, refreshed from GPS or the network
// when the menu opens, replaced by the user's choice.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { serviceHosts } from "./hosts";
import { gpsFix } from "./gps";
import { ipLocation } from "./services";
import {
  HISTORY_KEY,
  LOCATION_KEY,
  manualLocation,
  pushHistory,
  readHistory,
  readStoredLocation,
  type PlaceResult,
  type StoredLocation,
} from "./place";

export type LocationStatus = "idle" | "locating" | "gps-failed";

export const NETWORK_REFRESH_MS = 1_800_000;
export const GPS_FRESH_MS = 120_000;
const RELEASE_DELAY_MS = 600;

export interface LocationState {
  loc: StoredLocation;
  history: PlaceResult[];
  status: LocationStatus;
  detectGps(): Promise<void>;
  setManual(place: PlaceResult): void;
}

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}
function write(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or off: the state still holds it
  }
}

async function permissionStatus(): Promise<PermissionStatus | null> {
  try {
    return (await navigator.permissions?.query({ name: "geolocation" })) ?? null;
  } catch {
    return null;
  }
}

/** What the menu's opening does for a stored place and a permission state. */
export function refreshPlan(loc: StoredLocation, permission: PermissionState | null, now: number): "none" | "network" | "gps" {
  if (loc.source === "manual") return "none";
  if (permission === "denied") return now - loc.at > NETWORK_REFRESH_MS ? "network" : "none";
  if (loc.source === "gps" && now - loc.at < GPS_FRESH_MS) return "none";
  return "gps";
}

export function useLocation(onBusyChange: (busy: boolean) => void, active = true): LocationState {
  const [loc, setLoc] = useState(() => readStoredLocation(read(LOCATION_KEY)));
  const [history, setHistory] = useState(() => readHistory(read(HISTORY_KEY)));
  const [status, setStatus] = useState<LocationStatus>("idle");
  const locRef = useRef(loc);
  const busyRef = useRef(onBusyChange);
  busyRef.current = onBusyChange;

  const store = useCallback((next: StoredLocation) => {
    locRef.current = next;
    setLoc(next);
    write(LOCATION_KEY, next);
  }, []);

  const detectGps = useCallback(async () => {
    setStatus("locating");
    const perm = await permissionStatus();
    let held = false;
    let released = false;
    const release = () => {
      if (!held || released) return;
      released = true;
      setTimeout(() => busyRef.current(false), RELEASE_DELAY_MS);
    };
    const onPermChange = () => {
      if (perm?.state !== "prompt") release();
    };
    if (!perm || perm.state === "prompt") {
      held = true;
      busyRef.current(true); // the prompt must not close the tarnel
      perm?.addEventListener("change", onPermChange);
    }
    try {
      store(await gpsFix(serviceHosts, release));
      setStatus("idle");
    } catch {
      setStatus("gps-failed");
      const src = locRef.current.source;
      if (src === "default" || src === "network") {
        try {
          store(await ipLocation(await serviceHosts(), Date.now()));
        } catch {
          // no estimate either: keep the place
        }
      }
    } finally {
      perm?.removeEventListener("change", onPermChange);
      release();
    }
  }, [store]);

  const setManual = useCallback(
    (place: PlaceResult) => {
      store(manualLocation(place, Date.now()));
      setHistory((h) => {
        const next = pushHistory(h, place);
        write(HISTORY_KEY, next);
        return next;
      });
      setStatus("idle");
    },
    [store],
  );

  useEffect(() => {
    if (!active) return;
    let live = true;
    void (async () => {
      if (locRef.current.source === "manual") return;
      const perm = await permissionStatus();
      if (!live) return;
      const plan = refreshPlan(locRef.current, perm?.state ?? null, Date.now());
      if (plan === "network") {
        try {
          const next = await ipLocation(await serviceHosts(), Date.now());
          if (live) store(next);
        } catch {
          // keep the place
        }
      } else if (plan === "gps") void detectGps();
    })();
    return () => {
      live = false;
      busyRef.current(false);
    };
  }, [active, detectGps, store]);

  // One object while nothing in it changed: the menu's memoised views rest.
  return useMemo(() => ({ loc, history, status, detectGps, setManual }), [loc, history, status, detectGps, setManual]);
}
