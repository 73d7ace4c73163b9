// Plays the charging sound when the charger is plugged in (never at start).
import { useCallback, useRef } from "react";
import { invoke } from "../bridge";
import { chargingSoundUrl } from "../shared";
import { usePoll } from "./usePoll";
import type { BatteryStatus } from "./types";

export const CHARGING_POLL_MS = 1500;
export const CHARGING_VOLUME = 0.7;

// WebKit can keep an ended audio element's player (its decoding pipeline,
// with its threads, and its stream to the sound server) until a collection
// finds the element. So once the sound has ended, failed or been refused, the
// element is emptied, which ends its player then and there.
export function playChargingSound(): void {
  const audio = new Audio(chargingSoundUrl);
  audio.volume = CHARGING_VOLUME;
  let done = false;
  const release = () => {
    if (done) return;
    done = true;
    audio.removeAttribute("src");
    audio.load();
  };
  audio.addEventListener("ended", release);
  audio.addEventListener("error", release);
  audio.play()?.catch(release);
}

export function useChargingSound(): void {
  const prevPlugged = useRef<boolean | null>(null);
  const read = useCallback(
    () =>
      invoke<BatteryStatus>("power_status").then(
        (b) => {
          if (!b?.present) return;
          if (prevPlugged.current === false && b.plugged) playChargingSound();
          prevPlugged.current = b.plugged;
        },
        (err) => console.error("power_status gagal:", err),
      ),
    [],
  );
  usePoll(read, CHARGING_POLL_MS);
}
