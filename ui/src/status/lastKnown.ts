// Page-wide last known values of the status store: written by the store
// whenever its state changes (the only writer), read as the starting state
// of the next store, so a reopened menu shows them at once. All on the
// page's event loop.
import { invoke } from "../bridge";
import type { RadioState, SystemStatus, SystemVolume } from "./types";

export const lastKnown: {
  status: SystemStatus | null;
  radios: RadioState | null;
  volume: SystemVolume | null;
} = { status: null, radios: null, volume: null };

let warmedUp = false;

// Runs once per window when the script loads; failures are ignored.
export function warmUpStatus(): void {
  if (warmedUp) return;
  warmedUp = true;
  invoke<SystemStatus>("system_status").then(
    (s) => {
      if (!lastKnown.status && s?.battery) lastKnown.status = s;
    },
    () => {},
  );
  invoke<RadioState>("system_radios").then(
    (r) => {
      if (!lastKnown.radios && r) lastKnown.radios = r;
    },
    () => {},
  );
}

export const LAST_AUDIBLE_KEY = "tarnel.lastAudibleVolume";

function readLastAudible(): number {
  try {
    const raw = window.localStorage.getItem(LAST_AUDIBLE_KEY);
    const n = raw === null ? NaN : Number(raw);
    return Number.isFinite(n) && n >= 1 && n <= 100 ? n : 50;
  } catch {
    return 50;
  }
}

let lastAudible: number | null = null;

export function lastAudibleVolume(): number {
  if (lastAudible === null) lastAudible = readLastAudible();
  return lastAudible;
}

export function rememberAudibleVolume(level: number): void {
  if (level < 1 || level === lastAudibleVolume()) return;
  lastAudible = level;
  try {
    window.localStorage.setItem(LAST_AUDIBLE_KEY, String(level));
  } catch {
    // storage full or refused: the value still holds for this page
  }
}

// Tests start each case from a fresh page.
export function resetLastKnownForTest(): void {
  lastKnown.status = null;
  lastKnown.radios = null;
  lastKnown.volume = null;
  lastAudible = null;
  warmedUp = false;
}
