// The master volume behind the expanded player's volume notice. Each slider
// change goes out as one `volume_step` without waiting; answers that arrive
// while another step is still in flight are ignored, so the slider never
// jumps back under the user's hand. While the notice is open it reads the
// device, and a new drag or click starts from a fresh read, so a change
// made elsewhere is never stepped from a stale value.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";

export interface MusicVolume {
  volumeStatus: { level: number; muted: false };
  volumeHudOpen: boolean;
  openVolumeHud: () => void;
  closeVolumeHud: () => void;
  setVolumeLevel: (level: number) => void;
  // A drag, click or key on the slider begins: the steps it sends start
  // from the device's volume as it is now, not as it was when the notice
  // opened.
  beginVolumeChange: () => void;
}

const MIN_CHANGE = 0.0001;
// How often the open notice reads the device, so a change made elsewhere
// (volume keys, another mixer) shows and is what the next step starts from.
export const VOLUME_FOLLOW_MS = 600;

// The delta to send for a level, or null when it changes nothing.
export function volumeDelta(level: number, current: number): { target: number; delta: number } | null {
  const target = Math.min(1, Math.max(0, level / 100));
  const delta = target - current;
  return Math.abs(delta) < MIN_CHANGE ? null : { target, delta };
}

export function useMusicVolume(enabled: boolean): MusicVolume {
  const [scalar, setScalarState] = useState(0.5);
  // The latest local scalar: what the next step's delta is taken from.
  const latest = useRef(0.5);
  const inFlight = useRef(0);
  // Steps sent so far: a read adopts its answer only when none was sent
  // after it started (its value may predate the step) and none is in flight.
  const stepsSent = useRef(0);
  // A read that a change waits for, and the level asked for meanwhile.
  const reading = useRef<Promise<void> | null>(null);
  const held = useRef<number | null>(null);
  const [open, setOpen] = useState(false);
  const setScalar = useCallback((v: number) => {
    latest.current = v;
    setScalarState(v);
  }, []);

  const read = useCallback(() => {
    const sentBefore = stepsSent.current;
    return invoke<number>("volume_get").then(
      (v) => {
        if (inFlight.current === 0 && stepsSent.current === sentBefore && typeof v === "number") setScalar(v);
      },
      (err) => console.error("Gagal membaca volume:", err),
    );
  }, [setScalar]);

  useEffect(() => {
    if (enabled) void read();
    else setOpen(false);
  }, [enabled, read]);

  const sendLevel = useCallback(
    (level: number) => {
      const change = volumeDelta(level, latest.current);
      if (!change) return;
      setScalar(change.target);
      inFlight.current += 1;
      stepsSent.current += 1;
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

  const setVolumeLevel = useCallback(
    (level: number) => {
      if (reading.current === null) return sendLevel(level);
      // The device's volume is on its way: the step waits for it, the
      // slider shows the level at once.
      held.current = level;
      setScalarState(Math.min(1, Math.max(0, level / 100)));
    },
    [sendLevel],
  );

  const beginVolumeChange = useCallback(() => {
    // A change already under way (steps in flight) keeps its own base:
    // its steps add up on the device.
    if (reading.current !== null || inFlight.current > 0) return;
    const r = read().finally(() => {
      reading.current = null;
      const level = held.current;
      held.current = null;
      if (level !== null) sendLevel(level);
    });
    reading.current = r;
  }, [read, sendLevel]);

  // While the notice is open it follows the device; a read that meets a
  // step is dropped, so this never fights the user's hand.
  useEffect(() => {
    if (!open) return;
    const id = setInterval(() => {
      if (reading.current === null && inFlight.current === 0) void read();
    }, VOLUME_FOLLOW_MS);
    return () => clearInterval(id);
  }, [open, read]);

  return {
    volumeStatus: { level: Math.round(scalar * 100), muted: false },
    volumeHudOpen: open,
    openVolumeHud: useCallback(() => {
      void read();
      setOpen(true);
    }, [read]),
    closeVolumeHud: useCallback(() => setOpen(false), []),
    setVolumeLevel,
    beginVolumeChange,
  };
}
