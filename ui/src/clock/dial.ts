// The timer dial's arithmetic: snapping, dragging and the ruler's ticks.
// Pure, so the view only animates and draws what these give.

export const DIAL_MAX_S = 5940; // 99 minutes
export const COARSE = { step: 60, steps: 35 };
export const FINE = { step: 15, steps: 43 };
export const DRAG_THRESHOLD_PX = 4;
export const LONG_PRESS_MS = 350;
export const DOUBLE_TAP_MS = 320;
export const TICK_SOUND_STOP_MS = 45;
export const DIAL_DEFAULT_WIDTH = 360;
export const ACTIVE_TICK = "rgba(255,159,10,1)";
export const INACTIVE_TICK = "rgba(255,159,10,0.3)";
export const GLOW_RGB = [255, 243, 150] as const;
export const VALUE_SPRING = { type: "spring", stiffness: 420, damping: 32 } as const;
export const MORPH_SPRING = { type: "spring", stiffness: 170, damping: 26, restDelta: 0.001 } as const;
export const RULER_BAND = { top: 20, height: 28 };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const clamp01 = (v: number) => clamp(v, 0, 1);

export function modeOf(fine: boolean) {
  return fine ? FINE : COARSE;
}

export function snap(v: number, step: number): number {
  return Math.min(DIAL_MAX_S, Math.max(0, Math.round(v / step) * step));
}

/** The value the start button hands over. */
export function chosenSeconds(value: number, fine: boolean, fineSnapped: boolean): number {
  return snap(value, fineSnapped ? FINE.step : modeOf(fine).step);
}

/** Dragging to the left increases the duration. */
export function dragValue(start: number, downX: number, x: number, width: number, fine: boolean): number {
  const { step, steps } = modeOf(fine);
  return clamp(start + ((downX - x) / (width / steps)) * step, 0, DIAL_MAX_S);
}

export function stepIndex(value: number, fine: boolean): number {
  return Math.floor(value / modeOf(fine).step);
}

/** "15:00", "99:00". */
export function formatDial(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
}

export interface Tick {
  t: number;
  offset: number; // px from the centre
  minute: boolean;
  width: number;
  height: number;
  opacity: number;
  color: string; // without glow
  drawColor: string; // with glow
  blur: number; // px, 0 when none
  shadow: string | null;
  label: { text: string; opacity: number } | null;
}

function mixGlow(color: string, glow: number): string {
  const m = /rgba\((\d+),(\d+),(\d+),([\d.]+)\)/.exec(color.replace(/\s/g, ""));
  if (!m || glow <= 0) return color;
  const [r, g, b, a] = [Number(m[1]), Number(m[2]), Number(m[3]), Number(m[4])];
  const mix = (from: number, to: number) => from + (to - from) * glow;
  return `rgba(${Math.round(mix(r, GLOW_RGB[0]))},${Math.round(mix(g, GLOW_RGB[1]))},${Math.round(
    mix(b, GLOW_RGB[2]),
  )},${+mix(a, 1).toFixed(3)})`;
}

/**
 * The ticks around `value` for a ruler `width` px wide: morph 0 is the minute
 * scale, 1 the 15-second scale; press (0..1) lights the ticks near the centre.
 */
export function rulerTicks(value: number, width: number, morph: number, press: number, chosen: number, step: number): Tick[] {
  const coarse = width / COARSE.steps / COARSE.step;
  const fine = width / FINE.steps / FINE.step;
  const scale = coarse * Math.pow(fine / coarse, morph);
  const interval = morph > 0.001 ? FINE.step : COARSE.step;
  const half = width / 2 / scale;
  const out: Tick[] = [];
  const from = Math.floor((value - half) / interval) - 2;
  const to = Math.ceil((value + half) / interval) + 2;
  for (let k = from; k <= to; k++) {
    const t = k * interval;
    if (t < 0 || t > DIAL_MAX_S) continue;
    const r = (t - value) * scale;
    const color = t <= chosen ? ACTIVE_TICK : INACTIVE_TICK;
    const o = Math.min(1, Math.abs(r) / (width / 2));
    const s = clamp01(morph * 1.8 - 0.8 * o);
    const minute = t % 60 === 0;
    if (!minute && s <= 0) continue;
    const b = clamp01(1 - (width / 2 - Math.abs(r)) / (width * 0.22)) * 2;
    const g = (t - value) / step;
    const glow = Math.pow(g > 0.6 ? 0 : Math.max(0, 1 - Math.abs(g) / 2.4), 1.3) * press;
    const everyFive = t % 300 === 0;
    const labelOpacity = everyFive ? 1 : clamp01(2 * s - 1);
    out.push({
      t,
      offset: r,
      minute,
      width: minute ? 3 : 1.5,
      height: minute ? 28 : 28 * (0.4 + 0.6 * s),
      opacity: minute ? 1 : s,
      color,
      drawColor: mixGlow(color, glow),
      blur: b > 0.05 ? b : 0,
      shadow:
        glow > 0.02
          ? `0 0 ${+(3 + 9 * glow).toFixed(2)}px rgba(${GLOW_RGB.join(",")},${+(0.85 * glow).toFixed(3)})`
          : null,
      label: minute && labelOpacity > 0 ? { text: String(t / 60), opacity: labelOpacity } : null,
    });
  }
  return out;
}
