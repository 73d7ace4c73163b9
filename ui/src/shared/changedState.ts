import { useCallback, useRef, useState } from "react";

type Next<T> = T | ((current: T) => T);

/**
 * `useState` for state that an event sets all day, whose setter does nothing
 * when the value would stay the same (`Object.is`). React keeps every such
 * same-value update on the hook's queue until the component renders for
 * another reason; from an event that repeats with nothing new (a player's
 * position, a mirror's poll) that queue grows as long as the page lives.
 * The state must not be a function, and every change must go through this
 * setter: the last value set is what the next one compares against.
 */
export function useChangedState<T>(initial: T): [T, (next: Next<T>) => void] {
  const [value, setValue] = useState(initial);
  const last = useRef(value);
  const set = useCallback((next: Next<T>) => {
    const v = typeof next === "function" ? (next as (current: T) => T)(last.current) : next;
    if (Object.is(v, last.current)) return;
    last.current = v;
    setValue(() => v);
  }, []);
  return [value, set];
}
