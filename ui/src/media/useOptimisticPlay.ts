// The play/pause state a player shows: its own guess for 900 ms after a
// press, then the track's.
import { useCallback, useEffect, useRef, useState } from "react";

export const OPTIMISTIC_MS = 900;

export function useOptimisticPlay(isPlaying: boolean): [boolean, (next: boolean | null) => void] {
  const [guess, setGuess] = useState<boolean | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const set = useCallback((next: boolean | null) => {
    if (timer.current) clearTimeout(timer.current);
    setGuess(next);
    timer.current = next === null ? null : setTimeout(() => setGuess(null), OPTIMISTIC_MS);
  }, []);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  return [guess ?? isPlaying, set];
}
