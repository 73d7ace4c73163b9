import { useEffect, useRef } from "react";
import { listen, type UnlistenFn } from "./index";

/**
 * Listens to a native event while mounted, always calling the latest handler.
 * A subscription that settles after unmount is ended as soon as it arrives.
 * A failed listen is logged with `failText`; null ignores it.
 */
export function useBackendEvent<T = unknown>(
  event: string,
  handler: (payload: T) => void,
  failText: string | null = `${event} listener failed:`,
): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  const text = useRef(failText);
  useEffect(() => {
    let gone = false;
    let unlisten: UnlistenFn | null = null;
    listen<T>(event, (e) => {
      if (!gone) latest.current(e.payload);
    }).then(
      (fn) => {
        if (gone) fn();
        else unlisten = fn;
      },
      (err) => {
        if (text.current !== null) console.error(text.current, err);
      },
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}
