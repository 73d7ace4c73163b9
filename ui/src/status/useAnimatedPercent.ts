import { animate } from "framer-motion";
import { useEffect, useRef, useState } from "react";

const EASE = [0.22, 1, 0.36, 1] as const;

// A whole-number figure that counts to the value in 0.7 s (or jumps when instant).
export function useAnimatedPercent(value: number | null, instant: boolean): number {
  const [shown, setShown] = useState(() => (instant && value !== null ? Math.round(value) : 0));
  const current = useRef(shown);
  current.current = shown;
  useEffect(() => {
    if (value === null) return;
    if (instant) {
      setShown(Math.round(value));
      return;
    }
    const a = animate(current.current, value, {
      duration: 0.7,
      delay: 0.1,
      ease: EASE,
      onUpdate: (v) => setShown(Math.round(v)),
    });
    return () => a.stop();
  }, [value, instant]);
  return shown;
}
