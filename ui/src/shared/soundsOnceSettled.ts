// The first sound context starts the engine's audio (its media framework,
// plugins and sound output) on the page's main thread, which then stands
// still for 40-130 ms here. A view that plays sounds asks for them once it
// has stood a while and the page is idle, not as it mounts: there that start
// held the first open's frames. Done at idle after start instead, it would
// cost every start that never opens a view. A sound asked for sooner loads
// them itself (`playSound`).
import { useEffect } from "react";
import { preloadSounds } from "./sounds";

// Past a view's entrance, shape and content.
export const SOUNDS_AFTER_MS = 900;
// An idle moment, where the engine offers idle callbacks, is waited for no
// longer than this.
const IDLE_WAIT_MS = 1000;

export function useSoundsOnceSettled(): void {
  useEffect(() => {
    let idle = 0;
    const timer = setTimeout(() => {
      if (typeof requestIdleCallback === "function") idle = requestIdleCallback(() => void preloadSounds(), { timeout: IDLE_WAIT_MS });
      else void preloadSounds();
    }, SOUNDS_AFTER_MS);
    return () => {
      clearTimeout(timer);
      if (idle && typeof cancelIdleCallback === "function") cancelIdleCallback(idle);
    };
  }, []);
}
