// Five small bars that follow the live spectrum while a track plays, tinted
// from the album palette. The bars step on a timer at the levels' rate;
// heights are written straight to the elements on an animation frame, and
// only when a bar moves visibly. The loop runs only while something moves.
import { useEffect, useRef, type CSSProperties, type RefObject } from "react";
import { spectrumColors } from "./palette";
import {
  BarMotion,
  levelsFresh,
  SPECTRUM_LEVELS,
  STEP_MS,
  acquireSpectrum,
  barHeight,
  onSpectrumLevels,
  releaseSpectrum,
} from "./spectrum";
import "./spectrum.css";

// Frames come with the levels, no closer than this to the last one (the
// analyser's period less some jitter), so the bars draw about 30 times a second.
const MIN_GAP_MS = STEP_MS * 0.75;
// While levels keep arriving the bars wait this long for the next ones.
const LATE_LEVELS_MS = STEP_MS * 1.5;
// A bar moving less than this share of a device pixel is not redrawn.
const MIN_MOVE_PX = 0.25;

export interface SpectrumBarsProps {
  playing: boolean;
  palette: readonly string[];
  extraClass?: string;
}

export function SpectrumBars({ playing, palette, extraClass = "" }: SpectrumBarsProps) {
  const box = useRef<HTMLDivElement>(null);
  useSpectrumBars(box, playing);
  const cls = ["tarnel-spectrum", extraClass, playing ? "is-playing" : ""].filter(Boolean).join(" ");
  return (
    <div ref={box} className={cls} style={spectrumColors(palette) as unknown as CSSProperties} data-spectrum="">
      <i />
      <i />
      <i />
      <i />
      <i />
    </div>
  );
}

export function useSpectrumBars(container: RefObject<HTMLDivElement | null>, playing: boolean): void {
  const motion = useRef(new BarMotion());
  const frame = useRef<number | null>(null);
  const dims = useRef({ top: 19, bottom: 3 });
  const kickRef = useRef<() => void>(() => {});

  useEffect(() => {
    const el = container.current;
    if (!el) return;
    const bars = [...el.querySelectorAll<HTMLElement>("i")];
    for (const b of bars) {
      b.style.animation = "";
      b.style.transform = "";
      b.style.transition = "";
      b.style.height = "";
    }
    // The box keeps its laid-out width and is strictly contained, so a bar's
    // new height lays out and repaints this box alone (docs/measurements.md).
    const boxWidth = getComputedStyle(el).width;
    if (boxWidth.endsWith("px") && parseFloat(boxWidth) > 0) {
      el.style.width = el.style.minWidth = boxWidth;
      el.style.contain = "strict";
    }
    const w = parseFloat(getComputedStyle(bars[0]).width) || 3;
    let top = Math.max(el.getBoundingClientRect().height, ...bars.map((b) => b.getBoundingClientRect().height));
    if (top < 2 * w) top = Math.max(5 * w, 14);
    dims.current = { top, bottom: w };
    el.style.height = `${top}px`;

    let wasIdle = false;
    let animationOff = false;
    // One pending wake at a time (a timer): the bars step then, and a frame
    // is asked for only when a step moves a bar visibly.
    let sleeper: ReturnType<typeof setTimeout> | null = null;
    let wakeAt = Infinity;
    let steppedAt = -Infinity;
    // The height last written to each bar: a frame that moves nothing writes nothing.
    const written = bars.map(() => "");
    const setHeight = (k: number, h: string) => {
      if (written[k] === h) return;
      written[k] = h;
      bars[k].style.height = h;
    };
    const setAll = (h: (k: number) => string) => bars.forEach((_, k) => setHeight(k, h(k)));
    const setAnimation = (off: boolean) => {
      if (animationOff === off) return;
      animationOff = off;
      bars.forEach((b) => (b.style.animation = off ? "none" : ""));
    };
    // The live heights waiting for the next frame, and the ones drawn.
    let pending: number[] | null = null;
    let drawn: number[] = bars.map(() => w);
    const draw = () => {
      frame.current = null;
      if (!pending) return;
      const heights = pending;
      pending = null;
      drawn = heights;
      setAnimation(true);
      heights.forEach((h, k) => setHeight(k, `${h}px`));
    };
    // Asks for a frame with these heights when one moved visibly (a quarter
    // of a device pixel: less does not change what is painted), or always
    // when `exact` (bars at rest take their exact heights).
    const show = (heights: number[], exact: boolean) => {
      const base = pending ?? drawn;
      const moved = heights.some((h, k) => Math.abs(h - base[k]) >= MIN_MOVE_PX / (window.devicePixelRatio || 1));
      if (!moved && !(exact && heights.some((h, k) => h !== base[k]))) return;
      pending = heights;
      if (frame.current === null) frame.current = requestAnimationFrame(draw);
    };
    const cancelWake = () => {
      if (sleeper !== null) clearTimeout(sleeper);
      sleeper = null;
      wakeAt = Infinity;
    };
    // Wakes the loop at `at` (performance time); an earlier pending wake
    // stands unless `replace`.
    const wake = (at: number, replace = false) => {
      if (!replace && wakeAt <= at) return;
      cancelWake();
      wakeAt = at;
      sleeper = setTimeout(step, Math.max(0, at - performance.now()));
    };
    const step = () => {
      sleeper = null;
      wakeAt = Infinity;
      const now = performance.now();
      steppedAt = now;
      const { top: t, bottom } = dims.current;
      const f = motion.current.frame(now, SPECTRUM_LEVELS, t - bottom);
      if (f.kind === "idle" || f.kind === "rest") {
        pending = null;
        if (frame.current !== null) cancelAnimationFrame(frame.current);
        frame.current = null;
      }
      if (f.kind === "idle") {
        if (!wasIdle) {
          wasIdle = true;
          setAll(() => ""); // the CSS animation takes over
          setAnimation(false);
          drawn = bars.map(() => -Infinity); // the next live heights are all new
        }
        return; // wakes on the next levels
      }
      wasIdle = false;
      if (f.kind === "rest") {
        setAnimation(true);
        setAll(() => `${bottom}px`);
        drawn = bars.map(() => bottom);
        return;
      }
      if (f.kind === "still") {
        // nothing moves until fresh levels, or until these go stale
        show(motion.current.levels.map((level) => barHeight(bottom, t, level)), true);
        return wake(f.until);
      }
      show(f.levels.map((level) => barHeight(bottom, t, level)), false);
      // The next levels bring the next step; without them (stale levels, the
      // decay, a late arrival) the bars still step at the analyser's rate.
      wake(now + (motion.current.playing && levelsFresh(SPECTRUM_LEVELS, now) ? LATE_LEVELS_MS : STEP_MS));
    };
    setAll(() => `${w}px`);
    // Steps now when the last step is far enough back (new levels step at
    // once, in their own task), else wakes when it is.
    const kick = () => {
      const now = performance.now();
      if (now < steppedAt + MIN_GAP_MS) return wake(steppedAt + MIN_GAP_MS);
      cancelWake();
      step();
    };
    kickRef.current = kick;
    const off = onSpectrumLevels(() => {
      if (!motion.current.playing) return;
      // levels that change nothing on screen only move the resting bars' wake-up
      const until = motion.current.stillUntil(performance.now(), SPECTRUM_LEVELS);
      if (until !== null) return wake(until, true);
      kick();
    });
    return () => {
      off();
      cancelWake();
      kickRef.current = () => {};
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    };
  }, [container]);

  useEffect(() => {
    motion.current.kick(performance.now(), playing);
    kickRef.current();
    if (!playing) return;
    acquireSpectrum();
    return releaseSpectrum;
  }, [playing]);
}
