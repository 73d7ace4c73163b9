// The native events that change the frame's look: dropping behind another
// window's caption and the darkness of the screen behind the shape.
import { useEffect, useRef, useState } from "react";
import { animate, useMotionValue, type AnimationPlaybackControls, type MotionValue } from "framer-motion";
import { useBackendEvent } from "../bridge";
import { backdropDarkness, UNKNOWN_BACKDROP_DARKNESS } from "./geometry";

// How long the shape stays mini after coming back, so it does not grow
// while the pointer is still on its way off the caption.
export const BEHIND_LINGER_MS = 170;

export interface Behind {
  behind: boolean; // the last `tarnel-behind` payload
  lingering: boolean; // true from the drop until BEHIND_LINGER_MS after coming back
}

// Follows `tarnel-behind`; `onDrop` runs on every drop (the frame collapses).
export function useBehind(onDrop: () => void): Behind {
  const [behind, setBehind] = useState(false);
  const [lingering, setLingering] = useState(false);
  const lingerTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useBackendEvent<unknown>("tarnel-behind", (payload) => {
    const on = Boolean(payload);
    setBehind(on);
    if (lingerTimer.current) clearTimeout(lingerTimer.current);
    lingerTimer.current = null;
    if (on) {
      onDrop();
      setLingering(true);
    } else {
      lingerTimer.current = setTimeout(() => setLingering(false), BEHIND_LINGER_MS);
    }
  });
  useEffect(() => () => {
    if (lingerTimer.current) clearTimeout(lingerTimer.current);
  }, []);
  return { behind, lingering };
}

// An animated copy of `tarnel-backdrop`: 0 on a light screen, 1 on a dark one.
export function useBackdropDarkness(): MotionValue<number> {
  const darkness = useMotionValue(UNKNOWN_BACKDROP_DARKNESS);
  const anim = useRef<AnimationPlaybackControls | null>(null);
  useBackendEvent<unknown>("tarnel-backdrop", (payload) => {
    const v = backdropDarkness(payload);
    if (Math.abs(v - darkness.get()) < 0.01) return;
    anim.current?.stop();
    anim.current = animate(darkness, v, { duration: 0.45, ease: "easeOut" });
  });
  useEffect(() => () => anim.current?.stop(), []);
  return darkness;
}
