import { useEffect } from "react";

/**
 * Leaves a performance mark once the window has presented its first frame
 * with real content, so start-up can be read on the page's own clock.
 * WebKit reports paint timing only for text and images, which the tarnel
 * does not draw. Two animation frames: the second starts after the first
 * was painted.
 */
export function useFirstFrameMark(name: string, ready = true): void {
  useEffect(() => {
    if (!ready || performance.getEntriesByName(name, "mark").length > 0) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        if (performance.getEntriesByName(name, "mark").length === 0) performance.mark(name);
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [name, ready]);
}
