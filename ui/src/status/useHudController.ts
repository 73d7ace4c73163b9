// Decides which heads-up notice shows and for how long: battery thresholds
// and the charger from a power poll, headsets from their events, and the
// low notice's tap that turns battery saver on.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { playSound } from "../shared";
import { HEADSET_PILL_MS, HUD_DURATION_MS, type HudState } from "./hudState";
import { useHeadsetEvents } from "./useHeadsetEvents";
import { usePoll } from "./usePoll";
import type { BatteryStatus } from "./types";

export const LOW_BATTERY_THRESHOLDS = [20, 10] as const;
export const REARM_MARGIN = 2;
export const POWER_POLL_MS = 2000;

export interface HudController {
  hud: HudState | null;
  dismiss(): void;
  onTap(): void;
}

export function useHudController(): HudController {
  const [hud, setHud] = useState<HudState | null>(null);
  const hudNow = useRef(hud);
  hudNow.current = hud;
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const mounted = useRef(true);
  // Power poll state, touched only by the poll's answers and the tap.
  const prevPlugged = useRef<boolean | null>(null);
  const armed = useRef(new Set<number>(LOW_BATTERY_THRESHOLDS));
  const saverOnHere = useRef(false);
  const tapping = useRef(false);

  const clearTimers = () => {
    for (const t of timers.current) clearTimeout(t);
    timers.current = [];
  };

  const show = useCallback((h: HudState) => {
    clearTimers();
    if (h.kind === "headset") {
      setHud({ ...h, phase: "pill" });
      timers.current.push(
        setTimeout(() => setHud((cur) => (cur?.kind === "headset" ? { ...cur, phase: "full" } : cur)), HEADSET_PILL_MS),
        setTimeout(() => setHud(null), HEADSET_PILL_MS + HUD_DURATION_MS.headset),
      );
    } else {
      setHud(h);
      timers.current.push(setTimeout(() => setHud(null), HUD_DURATION_MS[h.kind]));
    }
  }, []);

  const dismiss = useCallback(() => {
    clearTimers();
    setHud(null);
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimers();
    };
  }, []);

  useHeadsetEvents(
    (h) => {
      if (hudNow.current?.kind === "low") return;
      show({ kind: "headset", percent: h.cached ?? 0, level: h.cached, pending: h.cached === null, name: h.name, connected: true });
    },
    (name, level) =>
      setHud((cur) =>
        cur?.kind === "headset" && cur.connected && cur.name === name
          ? { ...cur, level, percent: level ?? 0, pending: false }
          : cur,
      ),
    (h) => {
      if (hudNow.current?.kind === "low") return;
      show({ kind: "headset", percent: h.cached ?? 0, level: h.cached, pending: false, name: h.name, connected: false });
    },
  );

  const onPower = useCallback(
    (b: BatteryStatus) => {
      if (!mounted.current || !b?.present) return;
      const prev = prevPlugged.current;
      prevPlugged.current = b.plugged;
      if (b.plugged) {
        for (const t of LOW_BATTERY_THRESHOLDS) armed.current.add(t);
        saverOnHere.current = false;
        if (prev !== true) invoke("battery_saver_restore").catch(() => {});
        if (prev === false) {
          playSound("checklist");
          show({ kind: "charging", percent: b.percent });
        } else if (hudNow.current?.kind === "charging") {
          setHud((cur) => (cur?.kind === "charging" ? { ...cur, percent: b.percent } : cur));
        }
        return;
      }
      if (prev === true && hudNow.current?.kind === "charging") dismiss();
      for (const t of LOW_BATTERY_THRESHOLDS) if (b.percent > t + REARM_MARGIN) armed.current.add(t);
      const fired = LOW_BATTERY_THRESHOLDS.filter((t) => armed.current.has(t) && b.percent <= t);
      if (fired.length === 0) return;
      for (const t of LOW_BATTERY_THRESHOLDS) if (b.percent <= t) armed.current.delete(t);
      playSound("drop");
      show({ kind: saverOnHere.current ? "saver" : "low", percent: b.percent });
    },
    [show, dismiss],
  );

  usePoll(() => invoke<BatteryStatus>("power_status").then(onPower, () => {}), POWER_POLL_MS);

  const onTap = useCallback(() => {
    const cur = hudNow.current;
    if (cur?.kind !== "low" || tapping.current) return;
    tapping.current = true;
    playSound("drop");
    invoke<string>("battery_saver_enable")
      .then(
        (outcome) => {
          if (!mounted.current) return;
          if (outcome === "enabled") {
            saverOnHere.current = true;
            show({ kind: "saver", percent: cur.percent });
          } else dismiss();
        },
        (err) => {
          console.error("Gagal menyalakan Penghemat Baterai:", err);
          if (mounted.current) dismiss();
        },
      )
      .finally(() => {
        tapping.current = false;
      });
  }, [show, dismiss]);

  return { hud, dismiss, onTap };
}
