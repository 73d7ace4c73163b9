import { useCallback, useEffect, useRef } from "react";

// Calls `read` at once and then every `ms` while enabled. A read that has not
// settled is not started again (a slow command would otherwise pile calls
// up behind it), and no timed read starts while the page is hidden. The
// returned function asks for a read now, under the same guard.
export function usePoll(read: () => Promise<unknown>, ms: number, enabled = true): () => void {
  const latest = useRef(read);
  useEffect(() => {
    latest.current = read;
  });
  const inFlight = useRef(false);
  const on = useRef(enabled);
  on.current = enabled;
  const now = useCallback(() => {
    if (inFlight.current || !on.current) return;
    inFlight.current = true;
    latest.current().finally(() => {
      inFlight.current = false;
    });
  }, []);
  useEffect(() => {
    if (!enabled) return;
    now();
    const id = setInterval(() => {
      if (!document.hidden) now();
    }, ms);
    return () => clearInterval(id);
  }, [ms, enabled, now]);
  return now;
}
