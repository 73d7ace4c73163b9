// Five small bars that follow the live spectrum while a track plays, tinted
// from the album palette. Heights are written straight to the elements on
// animation frames; the loop runs only while something moves.
import { useEffect, useRef, type CSSProperties, type RefObject } from "react";
import { spectrumColors } from "./palette";
import {
  BarMotion,
  FRESH_MS,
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
    const w = parseFloat(getComputedStyle(bars[0]).width) || 3;
    let top = Math.max(el.getBoundingClientRect().height, ...bars.map((b) => b.getBoundingClientRect().height));
    if (top < 2 * w) top = Math.max(5 * w, 14);
    dims.current = { top, bottom: w };
    el.style.height = `${top}px`;

    let wasIdle = false;
    let animationOff = false;
    // One pending wake at a time: a timer, then an animation frame, so a
    // frame lands on the display's rhythm but no sooner than asked.
    let sleeper: ReturnType<typeof setTimeout> | null = null;
    let wakeAt = Infinity;
    let drawnAt = -Infinity;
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
    const cancelWake = () => {
      if (sleeper !== null) clearTimeout(sleeper);
      sleeper = null;
      wakeAt = Infinity;
    };
    // Wakes the loop at `at` (performance time); an earlier pending wake
    // stands unless `replace`.
    const wake = (at: number, replace = false) => {
      if (frame.current !== null) return; // a frame is on its way
      if (!replace && wakeAt <= at) return;
      cancelWake();
      wakeAt = at;
      const wait = at - performance.now();
      if (wait <= 1) frame.current = requestAnimationFrame(tick);
      else
        sleeper = setTimeout(() => {
          sleeper = null;
          wakeAt = Infinity;
          frame.current = requestAnimationFrame(tick);
        }, wait);
    };
    const tick = () => {
      frame.current = null;
      cancelWake();
      const now = performance.now();
      const { top: t, bottom } = dims.current;
      const f = motion.current.frame(now, SPECTRUM_LEVELS, t - bottom);
      if (f.kind === "idle") {
        if (!wasIdle) {
          wasIdle = true;
          setAll(() => ""); // the CSS animation takes over
          setAnimation(false);
        }
        return; // wakes on the next levels
      }
      if (wasIdle) {
        wasIdle = false;
        setAnimation(true);
      }
      if (f.kind === "rest") {
        setAll(() => `${bottom}px`);
        return;
      }
      setAnimation(true);
      if (f.kind === "still") return wake(f.until); // nothing moves until fresh levels, or until these go stale
      f.levels.forEach((level, k) => setHeight(k, `${barHeight(bottom, t, level)}px`));
      drawnAt = now;
      // The next levels draw the next frame; without them (stale levels, the
      // decay, a late arrival) the bars still step at the analyser's rate.
      const fresh = SPECTRUM_LEVELS.stamp > 0 && now - SPECTRUM_LEVELS.stamp < FRESH_MS;
      wake(now + (motion.current.playing && fresh ? LATE_LEVELS_MS : STEP_MS));
    };
    setAll(() => `${w}px`);
    const kick = () => wake(Math.max(performance.now(), drawnAt + MIN_GAP_MS));
    kickRef.current = kick;
    const off = onSpectrumLevels(() => {
      if (!motion.current.playing) return;
      // levels that change nothing on screen only move the resting bars' wake-up
      const until = motion.current.stillUntil(performance.now(), SPECTRUM_LEVELS);
      if (until !== null && frame.current === null) return wake(until, true);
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
