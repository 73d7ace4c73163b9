import { animate, useMotionValue, useMotionValueEvent, type AnimationPlaybackControls } from "framer-motion";
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useI18n } from "../settings";
import {
  DIAL_DEFAULT_WIDTH,
  DOUBLE_TAP_MS,
  DRAG_THRESHOLD_PX,
  FINE,
  LONG_PRESS_MS,
  MORPH_SPRING,
  RULER_BAND,
  TICK_SOUND_STOP_MS,
  VALUE_SPRING,
  chosenSeconds,
  dragValue,
  formatDial,
  modeOf,
  rulerTicks,
  snap,
  stepIndex,
} from "./dial";
import { TIMER_FONT, TIMER_ORANGE } from "./format";
import { playSound, stopSound, useSoundsOnceSettled } from "../shared";

// The duration the dial opens at: 15:00 first, then the last one started.
let lastDialSeconds = 900;

export function resetLastDialSecondsForTest(): void {
  lastDialSeconds = 900;
}

interface Drag {
  x: number;
  lastX: number;
  start: number;
  moved: boolean;
  peek: boolean;
  pointerId: number;
}

const RULER_MASK = "linear-gradient(90deg, transparent, #000 18%, #000 82%, transparent)";

/**
 * A horizontal ruler dragged to pick up to 99 minutes: minute steps, or 15 s
 * steps in fine mode (the mode button, a double tap, or a long press that
 * peeks into it for one drag). The start button hands the chosen seconds on.
 */
export function TimerDial({ onStart }: { onStart: (seconds: number) => void }) {
  const { t } = useI18n();
  const value = useMotionValue(lastDialSeconds);
  const press = useMotionValue(0);
  const morph = useMotionValue(0);
  const [view, setView] = useState({ value: lastDialSeconds, press: 0, morph: 0 });
  const [fine, setFine] = useState(false);
  const [fineSnapped, setFineSnapped] = useState(false);
  const [width, setWidth] = useState(DIAL_DEFAULT_WIDTH);
  const ruler = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const lastTap = useRef(0);
  const lastStep = useRef(0);
  const longPress = useRef<ReturnType<typeof setTimeout> | null>(null);
  const tickStop = useRef<ReturnType<typeof setTimeout> | null>(null);
  const anims = useRef<{ value?: AnimationPlaybackControls; press?: AnimationPlaybackControls; morph?: AnimationPlaybackControls }>({});
  const state = useRef({ fine, fineSnapped, width });
  state.current = { fine, fineSnapped, width };

  useMotionValueEvent(value, "change", (v) => setView((s) => ({ ...s, value: v })));
  useMotionValueEvent(press, "change", (v) => setView((s) => ({ ...s, press: v })));
  useMotionValueEvent(morph, "change", (v) => setView((s) => ({ ...s, morph: v })));

  useLayoutEffect(() => {
    const el = ruler.current;
    if (!el) return;
    const measure = () => {
      const w = el.getBoundingClientRect().width;
      if (w > 0) setWidth(w);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useSoundsOnceSettled();
  useEffect(() => {
    const running = anims.current;
    return () => {
      running.value?.stop();
      running.press?.stop();
      running.morph?.stop();
      if (longPress.current) clearTimeout(longPress.current);
      if (tickStop.current) clearTimeout(tickStop.current);
      stopSound("timer");
    };
  }, []);

  const springValueTo = (target: number) => {
    anims.current.value?.stop();
    anims.current.value = animate(value, target, VALUE_SPRING);
  };
  const animatePress = (to: number) => {
    anims.current.press?.stop();
    anims.current.press = animate(press, to, { duration: to > 0 ? 0.15 : 0.25, ease: "easeOut" });
  };
  const setMode = (f: boolean, resnap: boolean) => {
    setFine(f);
    anims.current.morph?.stop();
    anims.current.morph = animate(morph, f ? 1 : 0, MORPH_SPRING);
    if (resnap) {
      setFineSnapped(false);
      springValueTo(snap(value.get(), modeOf(f).step));
    }
  };
  const toggleMode = () => {
    playSound("drop");
    setMode(!state.current.fine, true);
  };
  const stopTickSound = () => {
    if (tickStop.current) clearTimeout(tickStop.current);
    tickStop.current = null;
    stopSound("timer");
  };
  const cancelLongPress = () => {
    if (longPress.current) clearTimeout(longPress.current);
    longPress.current = null;
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    anims.current.value?.stop();
    stopTickSound();
    drag.current = { x: e.clientX, lastX: e.clientX, start: value.get(), moved: false, peek: false, pointerId: e.pointerId };
    lastStep.current = stepIndex(value.get(), state.current.fine);
    animatePress(1);
    if (!state.current.fine) {
      longPress.current = setTimeout(() => {
        longPress.current = null;
        const d = drag.current;
        if (!d || d.moved || state.current.fine) return;
        // A press held still peeks into 15 s steps for this drag.
        drag.current = { ...d, peek: true, x: d.lastX, start: value.get() };
        playSound("drop");
        setMode(true, false);
        lastStep.current = stepIndex(value.get(), true);
      }, LONG_PRESS_MS);
    }
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || e.pointerId !== d.pointerId) return;
    d.lastX = e.clientX;
    if (!d.moved && Math.abs(e.clientX - d.x) > DRAG_THRESHOLD_PX) {
      d.moved = true;
      cancelLongPress();
      if (!d.peek) setFineSnapped(false);
    }
    const f = state.current.fine || d.peek;
    const v = dragValue(d.start, d.x, e.clientX, state.current.width, f);
    value.set(v);
    const idx = stepIndex(v, f);
    if (idx !== lastStep.current) {
      lastStep.current = idx;
      playSound("timer");
    }
    if (tickStop.current) clearTimeout(tickStop.current);
    tickStop.current = setTimeout(stopTickSound, TICK_SOUND_STOP_MS);
  };

  const onPointerEnd = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || e.pointerId !== d.pointerId) return;
    drag.current = null;
    cancelLongPress();
    stopTickSound();
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    animatePress(0);
    if (d.peek) {
      lastTap.current = 0;
      playSound("drop");
      setMode(false, false);
      setFineSnapped(true);
      springValueTo(snap(value.get(), FINE.step));
      return;
    }
    let f = state.current.fine;
    if (!d.moved) {
      const now = performance.now();
      if (now - lastTap.current < DOUBLE_TAP_MS) {
        lastTap.current = 0;
        value.set(d.start);
        playSound("drop");
        f = !f;
        setMode(f, false);
        setFineSnapped(false);
        springValueTo(snap(d.start, modeOf(f).step));
        return;
      }
      lastTap.current = now;
    } else {
      lastTap.current = 0;
    }
    springValueTo(snap(value.get(), state.current.fineSnapped ? FINE.step : modeOf(f).step));
  };

  const chosen = chosenSeconds(view.value, fine, fineSnapped);
  const step = fine ? FINE.step : 60;
  const ticks = rulerTicks(view.value, width, view.morph, view.press, chosen, step);
  const start = () => {
    lastDialSeconds = chosen;
    playSound("drop");
    onStart(chosen);
  };
  const translated = t("timer.start");
  const startText = translated && translated !== "timer.start" ? translated : "Start Timer";

  return (
    <div data-timer-dial style={{ height: "100%", display: "flex", flexDirection: "column", padding: "12px 18px 16px" }}>
      <div
        ref={ruler}
        data-dial-ruler
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
        onContextMenu={(e) => e.preventDefault()}
        onClick={(e) => e.stopPropagation()}
        style={{
          position: "relative",
          height: 50,
          marginTop: 12,
          cursor: "grab",
          touchAction: "none",
          userSelect: "none",
          WebkitMaskImage: RULER_MASK,
          maskImage: RULER_MASK,
          overflow: "hidden",
        }}
      >
        {ticks.map((k) => (
          <div key={k.t}>
            <div
              style={{
                position: "absolute",
                left: `calc(50% + ${k.offset}px - ${k.width / 2}px)`,
                top: RULER_BAND.top + (RULER_BAND.height - k.height) / 2,
                width: k.width,
                height: k.height,
                borderRadius: k.width,
                background: k.drawColor,
                opacity: k.opacity,
                filter: k.blur ? `blur(${k.blur}px)` : undefined,
                boxShadow: k.shadow ?? undefined,
              }}
            />
            {k.label && (
              <div
                style={{
                  position: "absolute",
                  top: 0,
                  left: `calc(50% + ${k.offset}px)`,
                  transform: "translateX(-50%)",
                  fontSize: 13,
                  fontWeight: 600,
                  fontFamily: TIMER_FONT,
                  color: k.color,
                  opacity: k.label.opacity,
                  filter: k.blur ? `blur(${k.blur}px)` : undefined,
                  lineHeight: 1,
                }}
              >
                {k.label.text}
              </div>
            )}
          </div>
        ))}
      </div>
      <div style={{ display: "flex", justifyContent: "center" }}>
        <button
          type="button"
          aria-label={fine ? "Mode menit" : "Mode detik"}
          onClick={toggleMode}
          style={{
            width: 48,
            height: 24,
            border: "none",
            background: "transparent",
            padding: 0,
            cursor: "pointer",
            display: "grid",
            placeItems: "center",
          }}
        >
          <svg width="14" height="11" viewBox="0 0 14 11" aria-hidden>
            <path d="M7 1.5 L12.5 9.5 H1.5 Z" fill={TIMER_ORANGE} />
          </svg>
        </button>
      </div>
      <div style={{ marginTop: "auto", display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        <button
          type="button"
          onClick={start}
          disabled={chosen <= 0}
          style={{
            height: 40,
            padding: "0 18px",
            borderRadius: 20,
            border: "none",
            fontSize: 15,
            fontWeight: 600,
            background: "rgba(255,159,10,.16)",
            color: TIMER_ORANGE,
            opacity: chosen <= 0 ? 0.4 : 1,
            cursor: chosen <= 0 ? "default" : "pointer",
          }}
        >
          {startText}
        </button>
        <span
          data-dial-value
          style={{
            fontSize: 44,
            fontWeight: 100,
            fontVariantNumeric: "tabular-nums",
            color: TIMER_ORANGE,
            fontFamily: TIMER_FONT,
            lineHeight: 1,
          }}
        >
          {formatDial(chosen)}
        </span>
      </div>
    </div>
  );
}
