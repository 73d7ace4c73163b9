import { useEffect, useRef } from "react";

// Calls `read` at once and then every `ms` while enabled. A read that has not
// settled is not started again (a slow command would otherwise pile calls
// up behind it), and no read starts while the page is hidden.
export function usePoll(read: () => Promise<unknown>, ms: number, enabled = true): void {
  const latest = useRef(read);
  useEffect(() => {
    latest.current = read;
  });
  useEffect(() => {
    if (!enabled) return;
    let inFlight = false;
    const tick = () => {
      if (inFlight || document.hidden) return;
      inFlight = true;
      latest.current().finally(() => {
        inFlight = false;
      });
    };
    tick();
    const id = setInterval(tick, ms);
    return () => clearInterval(id);
  }, [ms, enabled]);
}
