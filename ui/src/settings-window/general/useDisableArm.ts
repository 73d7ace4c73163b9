import { useCallback, useEffect, useRef, useState } from "react";

export const DISABLE_ARM_MS = 3000;

/**
 * A two-step action: the first press only arms it for `ms`; a press while
 * armed runs it. Quitting the program is never one stray click away.
 */
export function useDisableArm(action: () => void, ms = DISABLE_ARM_MS): [boolean, () => void] {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);

  const press = useCallback(() => {
    if (timer.current !== null) {
      action();
      return;
    }
    setArmed(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setArmed(false);
    }, ms);
  }, [action, ms]);

  return [armed, press];
}
