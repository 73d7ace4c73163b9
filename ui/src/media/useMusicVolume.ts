// The master volume behind the expanded player's volume notice. Each slider
// change goes out as one `volume_step` without waiting; answers that arrive
// while another step is still in flight are ignored, so the slider never
// jumps back under the user's hand.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";

export interface MusicVolume {
  volumeStatus: { level: number; muted: false };
  volumeHudOpen: boolean;
  openVolumeHud: () => void;
  closeVolumeHud: () => void;
  setVolumeLevel: (level: number) => void;
}

const MIN_CHANGE = 0.0001;

// The delta to send for a level, or null when it changes nothing.
export function volumeDelta(level: number, current: number): { target: number; delta: number } | null {
  const target = Math.min(1, Math.max(0, level / 100));
  const delta = target - current;
  return Math.abs(delta) < MIN_CHANGE ? null : { target, delta };
}

export function useMusicVolume(enabled: boolean): MusicVolume {
  const [scalar, setScalarState] = useState(0.5);
  const latest = useRef(0.5);
  const inFlight = useRef(0);
  const [open, setOpen] = useState(false);
  const setScalar = useCallback((v: number) => {
    latest.current = v;
    setScalarState(v);
  }, []);

  const refresh = useCallback(() => {
    invoke<number>("volume_get").then(
      (v) => {
        if (inFlight.current === 0 && typeof v === "number") setScalar(v);
      },
      (err) => console.error("Gagal membaca volume:", err),
    );
  }, [setScalar]);

  useEffect(() => {
    if (enabled) refresh();
    else setOpen(false);
  }, [enabled, refresh]);

  const setVolumeLevel = useCallback(
    (level: number) => {
      const change = volumeDelta(level, latest.current);
      if (!change) return;
      setScalar(change.target);
      inFlight.current += 1;
      invoke<number>("volume_step", { delta: change.delta })
        .then(
          (v) => {
            if (inFlight.current === 1 && typeof v === "number") setScalar(v);
          },
          (err) => console.error("Gagal mengubah volume:", err),
        )
        .finally(() => {
          inFlight.current -= 1;
        });
    },
    [setScalar],
  );

  return {
    volumeStatus: { level: Math.round(scalar * 100), muted: false },
    volumeHudOpen: open,
    openVolumeHud: useCallback(() => {
      refresh();
      setOpen(true);
    }, [refresh]),
    closeVolumeHud: useCallback(() => setOpen(false), []),
    setVolumeLevel,
  };
}
