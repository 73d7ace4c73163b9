// The rubber band of the vertical sliders: how far a pull past an end stretches.
export const RUBBER_FACTOR = 0.55;
export const STRETCH_FACTOR = 0.12;

export function rubber(x: number, h: number): number {
  return (1 - 1 / ((x * RUBBER_FACTOR) / h + 1)) * h;
}

// Scales for a pull that overshoots by `overshoot` percent on a slider `height` px high.
export function stretchFor(overshoot: number, height: number): { s: number; scaleY: number; scaleX: number } {
  const s = rubber((Math.abs(overshoot) / 100) * height, height) / height;
  return { s, scaleY: 1 + s * STRETCH_FACTOR, scaleX: 1 - s * STRETCH_FACTOR * 0.4 };
}

// Level of a tap at `y` on a slider whose top is `top`.
export function tapLevel(y: number, top: number, height: number): number {
  return Math.min(100, Math.max(0, Math.round((1 - (y - top) / height) * 100)));
}
