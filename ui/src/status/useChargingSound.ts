// Plays the charging sound when the charger is plugged in (never at start).
import { useCallback, useRef } from "react";
import { invoke } from "../bridge";
import { chargingSoundUrl } from "../shared";
import { usePoll } from "./usePoll";
import type { BatteryStatus } from "./types";

export const CHARGING_POLL_MS = 1500;
export const CHARGING_VOLUME = 0.7;

export function useChargingSound(): void {
  const prevPlugged = useRef<boolean | null>(null);
  const read = useCallback(
    () =>
      invoke<BatteryStatus>("power_status").then(
        (b) => {
          if (!b?.present) return;
          if (prevPlugged.current === false && b.plugged) {
            const audio = new Audio(chargingSoundUrl);
            audio.volume = CHARGING_VOLUME;
            audio.play()?.catch(() => {});
          }
          prevPlugged.current = b.plugged;
        },
        (err) => console.error("power_status gagal:", err),
      ),
    [],
  );
  usePoll(read, CHARGING_POLL_MS);
}
