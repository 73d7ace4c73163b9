// Display brightness for the quick menu's slider: polled every 3 s while the
// page shows, at most one change in flight and one waiting (a drag's older
// values are replaced by the newest). Page-wide last state below; written
// by the hook's state changes, read by the next hook that mounts.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";

export interface DisplayBrightness {
  supported: boolean;
  level: number;
  source: string;
}

interface BrightnessReading extends DisplayBrightness {
  reason?: string | null;
}

export const MIN_BRIGHTNESS = 5;
export const BRIGHTNESS_POLL_MS = 3000;
export const BRIGHTNESS_REREAD_MS = 600;
export const UNAVAILABLE_BRIGHTNESS: DisplayBrightness = { supported: false, level: 0, source: "none" };

let lastBrightness: DisplayBrightness = UNAVAILABLE_BRIGHTNESS;
export function resetBrightnessForTest(): void {
  lastBrightness = UNAVAILABLE_BRIGHTNESS;
}

export function useDisplayBrightness(): DisplayBrightness & { setLevel(level: number): void } {
  const [state, setState] = useState<DisplayBrightness>(lastBrightness);
  const stateNow = useRef(state);
  stateNow.current = state;
  const inFlight = useRef(false);
  const waiting = useRef<number | null>(null);
  const mounted = useRef(true);
  const reading = useRef(false);
  const reread = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    lastBrightness = state;
  }, [state]);

  const adopt = useCallback((next: DisplayBrightness) => {
    if (!mounted.current || inFlight.current || waiting.current !== null) return;
    const cur = stateNow.current;
    if (cur.supported === next.supported && cur.level === next.level && cur.source === next.source) return;
    setState(next);
  }, []);

  const refresh = useCallback(() => {
    // A reading still out answers for this one too.
    if (reading.current) return;
    reading.current = true;
    invoke<BrightnessReading>("get_display_brightness")
      .then(
        (r) => {
          if (!r) return adopt(UNAVAILABLE_BRIGHTNESS);
          if (r.reason) console.warn("[brightness]", r.reason);
          adopt({ supported: r.supported, level: r.level, source: r.source });
        },
        (err) => {
          console.warn("[brightness]", err);
          adopt(UNAVAILABLE_BRIGHTNESS);
        },
      )
      .finally(() => {
        reading.current = false;
      });
  }, [adopt]);

  useEffect(() => {
    mounted.current = true;
    refresh();
    const id = setInterval(() => {
      if (!document.hidden) refresh();
    }, BRIGHTNESS_POLL_MS);
    window.addEventListener("focus", refresh);
    return () => {
      mounted.current = false;
      clearInterval(id);
      window.removeEventListener("focus", refresh);
      if (reread.current) clearTimeout(reread.current);
    };
  }, [refresh]);

  const send = useCallback(() => {
    if (inFlight.current || waiting.current === null) return;
    const level = waiting.current;
    waiting.current = null;
    inFlight.current = true;
    invoke("set_display_brightness", { level })
      .catch((err) => console.warn("[brightness]", err))
      .finally(() => {
        inFlight.current = false;
        if (waiting.current !== null) send();
        else {
          if (reread.current) clearTimeout(reread.current);
          reread.current = setTimeout(() => {
            if (mounted.current) refresh();
          }, BRIGHTNESS_REREAD_MS);
        }
      });
  }, [refresh]);

  const setLevel = useCallback(
    (l: number) => {
      const n = Math.max(MIN_BRIGHTNESS, Math.round(l));
      setState((s) => ({ ...s, level: n }));
      waiting.current = n;
      send();
    },
    [send],
  );

  return { ...state, setLevel };
}
