// Five small bars that follow the live spectrum while a track plays, tinted
// from the album palette. Heights are written straight to the elements on
// animation frames; the loop runs only while something moves.
import { useEffect, useRef, type CSSProperties, type RefObject } from "react";
import { spectrumColors } from "./palette";
import {
  BarMotion,
  SPECTRUM_LEVELS,
  acquireSpectrum,
  barHeight,
  onSpectrumLevels,
  releaseSpectrum,
} from "./spectrum";
import "./spectrum.css";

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
    let sleeper: ReturnType<typeof setTimeout> | null = null;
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
    const tick = () => {
      frame.current = null;
      const { top: t, bottom } = dims.current;
      const f = motion.current.frame(performance.now(), SPECTRUM_LEVELS, t - bottom);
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
      if (f.kind === "still") {
        // nothing moves: no frames until fresh levels, or until these go stale
        sleeper = setTimeout(() => ((sleeper = null), kick()), Math.max(0, f.until - performance.now()));
        return;
      }
      f.levels.forEach((level, k) => setHeight(k, `${barHeight(bottom, t, level)}px`));
      frame.current = requestAnimationFrame(tick);
    };
    setAll(() => `${w}px`);
    const kick = () => {
      if (sleeper !== null) clearTimeout(sleeper);
      sleeper = null;
      if (frame.current === null) frame.current = requestAnimationFrame(tick);
    };
    const off = onSpectrumLevels(() => {
      if (!motion.current.playing) return;
      // levels that change nothing on screen only move the resting bars' wake-up
      const until = sleeper !== null ? motion.current.stillUntil(performance.now(), SPECTRUM_LEVELS) : null;
      if (until === null) return kick();
      clearTimeout(sleeper!);
      sleeper = setTimeout(() => ((sleeper = null), kick()), Math.max(0, until - performance.now()));
    });
    return () => {
      off();
      if (sleeper !== null) clearTimeout(sleeper);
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
