import { useEffect, useState } from "react";

// The current time, re-rendered 20 ms after each minute boundary.
export function useMinuteClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    let id: ReturnType<typeof setTimeout>;
    const arm = () => {
      const t = Date.now();
      id = setTimeout(() => {
        setNow(new Date());
        arm();
      }, 60_000 - (t % 60_000) + 20);
    };
    arm();
    return () => clearTimeout(id);
  }, []);
  return now;
}
