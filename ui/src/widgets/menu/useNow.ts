import { useEffect, useState } from "react";

// The current time, re-rendered every `intervalMs`.
export function useNow(intervalMs: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => setNow(new Date()), intervalMs);
    return () => clearInterval(id);
  }, [intervalMs]);
  return now;
}

const DAY_CHECK_MS = 60_000;

const sameDay = (a: Date, b: Date) =>
  a.getDate() === b.getDate() && a.getMonth() === b.getMonth() && a.getFullYear() === b.getFullYear();

// The current date: renders again only when the local day turns, so what
// shows the date alone rests between midnights. It checks once a minute
// rather than waiting for midnight, as a long timer runs late after sleep.
export function useToday(): Date {
  const [today, setToday] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => {
      const now = new Date();
      if (!sameDay(today, now)) setToday(now);
    }, DAY_CHECK_MS);
    return () => clearInterval(id);
  }, [today]);
  return today;
}
