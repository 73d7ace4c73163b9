import { useEffect, useRef } from "react";
import { listen, type UnlistenFn } from "../bridge";

// Listens to a native event while mounted, always calling the latest handler.
export function useBackendEvent<T = unknown>(
  event: string,
  handler: (payload: T) => void,
  failText = `${event} listener failed:`,
): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  const text = useRef(failText);
  useEffect(() => {
    let gone = false;
    let unlisten: UnlistenFn | null = null;
    listen<T>(event, (e) => latest.current(e.payload)).then(
      (fn) => {
        if (gone) fn();
        else unlisten = fn;
      },
      (err) => console.error(text.current, err),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event]);
}
