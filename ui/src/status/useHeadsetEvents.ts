// The page side of the headset watcher: connect and disconnect events, and
// a battery reading retried while the headset stays the latest one.
import { useEffect, useRef } from "react";
import { invoke, listen, type UnlistenFn } from "../bridge";

export interface HeadsetInfo {
  name: string;
  address: string;
  cached: number | null;
}

// Address -> last battery level read; lives as long as the page.
export const HEADSET_BATTERY_CACHE = new Map<string, number>();

export const HEADSET_BATTERY_ATTEMPTS = 10;
export const HEADSET_RETRY_MS = 1200;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function useHeadsetEvents(
  onConnect: (h: HeadsetInfo) => void,
  onBattery: (name: string, level: number | null) => void,
  onDisconnect: (h: HeadsetInfo) => void,
): void {
  const latest = useRef({ onConnect, onBattery, onDisconnect });
  useEffect(() => {
    latest.current = { onConnect, onBattery, onDisconnect };
  });

  useEffect(() => {
    let gone = false;
    let generation = 0;
    const unlisten: UnlistenFn[] = [];

    const readBattery = async (gen: number, name: string, address: string) => {
      for (let i = 0; i < HEADSET_BATTERY_ATTEMPTS; i++) {
        if (gone || gen !== generation) return;
        const level = await invoke<number | null>("headset_battery", { name, address }).catch(() => null);
        if (typeof level === "number") {
          HEADSET_BATTERY_CACHE.set(address, level);
          if (!gone) latest.current.onBattery(name, level);
          return;
        }
        await sleep(HEADSET_RETRY_MS);
      }
      if (!gone && gen === generation && !HEADSET_BATTERY_CACHE.has(address)) latest.current.onBattery(name, null);
    };

    const info = (p: unknown): HeadsetInfo => {
      const o = (p ?? {}) as { name?: unknown; address?: unknown };
      const name = typeof o.name === "string" ? o.name : "";
      const address = typeof o.address === "string" ? o.address : "";
      return { name, address, cached: HEADSET_BATTERY_CACHE.get(address) ?? null };
    };

    const keep = (fn: UnlistenFn) => {
      if (gone) fn();
      else unlisten.push(fn);
    };

    listen("headset-connected", (e) => {
      if (gone) return;
      const h = info(e.payload);
      generation += 1;
      latest.current.onConnect(h);
      void readBattery(generation, h.name, h.address);
    }).then(keep, (err) => console.error("Gagal mendengarkan headset:", err));
    listen("headset-disconnected", (e) => {
      if (gone) return;
      generation += 1;
      latest.current.onDisconnect(info(e.payload));
    }).then(keep, (err) => console.error("Gagal mendengarkan headset terputus:", err));
    invoke("headset_watch_start").catch((err) => console.error("Gagal memulai pemantau headset:", err));

    return () => {
      gone = true;
      for (const fn of unlisten) fn();
    };
  }, []);
}
