import { useCallback, useEffect, useRef, useState } from "react";

export const ERROR_TOAST_MS = 5000;

/**
 * An error text that clears itself `ms` after it was set; a newer text
 * replaces the shown one and restarts the wait.
 */
export function useTimedError(ms = ERROR_TOAST_MS): [string | null, (text: string) => void] {
  const [error, setError] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const show = useCallback(
    (text: string) => {
      if (timer.current !== null) clearTimeout(timer.current);
      setError(text);
      timer.current = setTimeout(() => {
        timer.current = null;
        setError(null);
      }, ms);
    },
    [ms],
  );

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return [error, show];
}
