// Work done once after the window's first frame, one step a task: each step
// is short (a font lookup, a glass map), so that input waits behind one step
// at most. An idle callback is used where the engine has them.
import { useEffect } from "react";

export function useStepsAfterFirstFrame(steps: readonly (() => void)[]): void {
  useEffect(() => {
    const left = [...steps];
    let frame = 0;
    let handle = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const step = () => {
      left.shift()?.();
      if (left.length > 0) next();
    };
    const next = () => {
      if (typeof requestIdleCallback === "function") handle = requestIdleCallback(step, { timeout: 1000 });
      else timer = setTimeout(step, 0);
    };
    // the second animation frame starts once the first was painted
    if (left.length > 0) frame = requestAnimationFrame(() => (frame = requestAnimationFrame(next)));
    return () => {
      cancelAnimationFrame(frame);
      if (handle && typeof cancelIdleCallback === "function") cancelIdleCallback(handle);
      if (timer !== null) clearTimeout(timer);
    };
  }, [steps]);
}
