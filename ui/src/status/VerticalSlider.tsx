// The tall glass slider of the quick menu: drag, tap, keys, and a rubber
// band stretch when pulled past an end.
import { animate, motion, useMotionValue, useReducedMotion, useTransform, type AnimationPlaybackControls } from "framer-motion";
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { stretchFor, tapLevel } from "./sliderMath";

export const SLIDER_STEP = 5;
export const CHANGE_INTERVAL_MS = 60;
export const LOCAL_HOLD_MS = 800;
export const DRAG_THRESHOLD_PX = 4;
const ICON_AREA = 50;
const PRESS_SPRING = { type: "spring", stiffness: 420, damping: 15, mass: 0.7 } as const;
const FILL_SPRING = { type: "spring", stiffness: 320, damping: 34, mass: 0.9 } as const;
const RELEASE_SPRING = { type: "spring", stiffness: 300, damping: 30 } as const;
const INSTANT = { duration: 0 } as const;

export interface VerticalSliderProps {
  value: number;
  label: string;
  icon: ReactNode | ((shown: number) => ReactNode);
  accent: string;
  disabled?: boolean;
  onChange(level: number): void;
  onCommit(level: number): void;
}

const clamp = (n: number) => Math.min(100, Math.max(0, n));

interface Drag {
  startY: number;
  startValue: number;
  height: number;
  top: number;
  moved: boolean;
}

export function VerticalSlider({ value, label, icon, accent, disabled = false, onChange, onCommit }: VerticalSliderProps) {
  const reduced = useReducedMotion() ?? false;
  const [local, setLocal] = useState<number | null>(null);
  const [dragging, setDragging] = useState(false);
  const shown = local ?? value;
  const fill = useMotionValue(clamp(shown));
  const fillHeight = useTransform(fill, (f) => `${f}%`);
  const scale = useMotionValue(1);
  const scaleX = useMotionValue(1);
  const scaleY = useMotionValue(1);
  const [origin, setOrigin] = useState("50% 50%");
  const drag = useRef<Drag | null>(null);
  const lastChange = useRef(-Infinity);
  const hold = useRef<ReturnType<typeof setTimeout> | null>(null);
  const anims = useRef<AnimationPlaybackControls[]>([]);
  const localNow = useRef(local);
  localNow.current = local;

  const run = (a: AnimationPlaybackControls) => anims.current.push(a);
  const stopAll = () => {
    for (const a of anims.current) a.stop();
    anims.current = [];
  };
  const cancelHold = () => {
    if (hold.current) clearTimeout(hold.current);
    hold.current = null;
  };
  const startHold = () => {
    cancelHold();
    hold.current = setTimeout(() => setLocal(null), LOCAL_HOLD_MS);
  };

  useEffect(() => {
    if (dragging) return;
    run(animate(fill, clamp(shown), reduced ? INSTANT : FILL_SPRING));
    if (local !== null && local === value) setLocal(null);
  }, [shown, dragging]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(
    () => () => {
      cancelHold();
      stopAll();
    },
    [], // eslint-disable-line react-hooks/exhaustive-deps
  );

  const setStretch = (o: number, height: number) => {
    if (o === 0 || reduced) {
      scaleX.set(1);
      scaleY.set(1);
      return;
    }
    const st = stretchFor(o, height);
    setOrigin(o > 0 ? "50% 100%" : "50% 0%");
    scaleY.set(st.scaleY);
    scaleX.set(st.scaleX);
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (disabled || e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    cancelHold();
    stopAll();
    scaleX.set(1);
    scaleY.set(1);
    const r = e.currentTarget.getBoundingClientRect();
    drag.current = { startY: e.clientY, startValue: fill.get(), height: r.height || 1, top: r.top, moved: false };
    setDragging(true);
    run(animate(scale, 1.07, reduced ? INSTANT : PRESS_SPRING));
  };

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    if (!d.moved) {
      if (Math.abs(e.clientY - d.startY) < DRAG_THRESHOLD_PX) return;
      d.moved = true;
      d.startY = e.clientY;
      return;
    }
    const n = d.startValue + ((d.startY - e.clientY) / d.height) * 100;
    fill.set(clamp(n));
    setStretch(n > 100 ? n - 100 : n < 0 ? n : 0, d.height);
    const level = Math.round(clamp(n));
    setLocal(level);
    const now = performance.now();
    if (now - lastChange.current >= CHANGE_INTERVAL_MS) {
      lastChange.current = now;
      onChange(level);
    }
  };

  const end = (e: PointerEvent<HTMLDivElement>, cancelled: boolean) => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    setDragging(false);
    run(animate(scale, 1, reduced ? INSTANT : PRESS_SPRING));
    run(animate(scaleX, 1, reduced ? INSTANT : RELEASE_SPRING));
    run(
      animate(scaleY, 1, {
        ...(reduced ? INSTANT : RELEASE_SPRING),
        onComplete: () => setOrigin("50% 50%"),
      }),
    );
    if (!d.moved) {
      if (cancelled) return;
      const level = d.height > 1 ? tapLevel(e.clientY, d.top, d.height) : Math.round(shown);
      setLocal(level);
      onChange(level);
      onCommit(level);
    } else onCommit(localNow.current ?? value);
    startHold();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    const delta = e.key === "ArrowUp" || e.key === "ArrowRight" ? SLIDER_STEP : e.key === "ArrowDown" || e.key === "ArrowLeft" ? -SLIDER_STEP : 0;
    if (delta === 0) return;
    e.preventDefault();
    const level = clamp(Math.round(shown) + delta);
    setLocal(level);
    onCommit(level);
    startHold();
  };

  const whole = Math.round(clamp(shown));
  const drawn = typeof icon === "function" ? icon(whole) : icon;
  const iconBox = (colour: string) => (
    <div
      className={colour}
      style={{ position: "absolute", left: 0, right: 0, bottom: 0, height: ICON_AREA, display: "grid", placeItems: "center" }}
    >
      {drawn}
    </div>
  );

  return (
    <motion.div
      role="slider"
      aria-orientation="vertical"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={whole}
      aria-label={label}
      aria-disabled={disabled}
      data-tip={disabled ? label : undefined}
      tabIndex={disabled ? -1 : 0}
      data-vertical-slider
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={(e) => end(e, false)}
      onPointerCancel={(e) => end(e, true)}
      onKeyDown={onKeyDown}
      className="focus-visible:outline-2 focus-visible:outline-white/70 focus-visible:outline-offset-2"
      style={{
        position: "relative",
        width: 46,
        height: "100%",
        borderRadius: 23,
        touchAction: "none",
        scale,
        scaleX,
        scaleY,
        transformOrigin: origin,
        opacity: disabled ? 0.4 : 1,
        filter: disabled ? "grayscale(1)" : undefined,
        cursor: disabled ? "not-allowed" : "pointer",
      }}
    >
      <div className="lg-glass lg-glass-still" style={{ position: "absolute", inset: 0, borderRadius: 23, overflow: "hidden", background: "rgba(255, 255, 255, 0.1)" }}>
        <div style={{ color: "rgba(255, 255, 255, 0.6)" }}>{iconBox("")}</div>
        <motion.div data-slider-fill style={{ position: "absolute", left: 0, right: 0, bottom: 0, height: fillHeight, background: "#fff", overflow: "hidden" }}>
          <div style={{ position: "absolute", left: 0, right: 0, bottom: 0, top: "auto", height: "100%" }}>{iconBox(accent)}</div>
        </motion.div>
      </div>
    </motion.div>
  );
}
