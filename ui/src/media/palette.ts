// Colours from the album art: three dominant colours of a 24 x 24 sample,
// and lifted versions of them bright enough to tint the spectrum bars.
export const DEFAULT_PALETTE: readonly string[] = ["#9da3ad", "#737b89", "#d2d5dc"];
export const SAMPLE_SIZE = 24;

interface Bucket {
  r: number;
  g: number;
  b: number;
  count: number;
  score: number;
}

// RGBA bytes of the sample -> up to three colours in rgb() form; empty when no pixel counts.
export function paletteFromPixels(data: ArrayLike<number>): string[] {
  const buckets = new Map<string, Bucket>();
  for (let i = 0; i + 3 < data.length; i += 4) {
    const r = data[i];
    const g = data[i + 1];
    const b = data[i + 2];
    if (data[i + 3] < 150) continue;
    const mean = (r + g + b) / 3;
    if (mean < 24 || mean > 246) continue;
    const key = `${Math.round(r / 32)},${Math.round(g / 32)},${Math.round(b / 32)}`;
    const max = Math.max(r, g, b);
    const sat = max === 0 ? 0 : (max - Math.min(r, g, b)) / max;
    const k = buckets.get(key) ?? { r: 0, g: 0, b: 0, count: 0, score: 0 };
    k.r += r;
    k.g += g;
    k.b += b;
    k.count += 1;
    k.score += 0.35 + 1.8 * sat;
    buckets.set(key, k);
  }
  return [...buckets.values()]
    .sort((a, b) => b.score * Math.sqrt(b.count) - a.score * Math.sqrt(a.count))
    .slice(0, 3)
    .map((k) => `rgb(${Math.round(k.r / k.count)}, ${Math.round(k.g / k.count)}, ${Math.round(k.b / k.count)})`);
}

// --- lifting ---------------------------------------------------------------
export function parseColor(c: string): [number, number, number] | null {
  const hex = /^#([0-9a-f]{6})$/i.exec(c.trim());
  if (hex) {
    const n = parseInt(hex[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  const fn = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/i.exec(c.trim());
  return fn ? [Number(fn[1]), Number(fn[2]), Number(fn[3])] : null;
}

function rgbToHsl(r: number, g: number, b: number): [number, number, number] {
  r /= 255;
  g /= 255;
  b /= 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  h /= 6;
  return [h, s, l];
}

function hslToRgb(h: number, s: number, l: number): [number, number, number] {
  if (s === 0) return [l * 255, l * 255, l * 255];
  const hue = (p: number, q: number, t: number) => {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [hue(p, q, h + 1 / 3) * 255, hue(p, q, h) * 255, hue(p, q, h - 1 / 3) * 255];
}

function luminance([r, g, b]: [number, number, number]): number {
  const lin = (c: number) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

const rgbText = ([r, g, b]: [number, number, number]) => `rgb(${Math.round(r)}, ${Math.round(g)}, ${Math.round(b)})`;

export function liftPaletteColor(color: string, targetLuminance: number): string {
  const rgb = parseColor(color);
  if (!rgb) return color;
  let [h, s, l] = rgbToHsl(...rgb);
  if (s < 0.12) return rgbText(hslToRgb(h, 0, Math.min(0.9, Math.max(0.7, l))));
  s = Math.max(s, 0.62);
  l = Math.max(l, 0.44);
  while (l < 0.82 && luminance(hslToRgb(h, s, l)) < targetLuminance) l = Math.round((l + 0.01) * 100) / 100;
  return rgbText(hslToRgb(h, s, l));
}

export interface SpectrumColors {
  "--spectrum-a": string;
  "--spectrum-b": string;
  "--spectrum-c": string;
}

const MAX_CACHED = 60;
const lifted = new Map<string, SpectrumColors>();

export function spectrumColors(palette: readonly string[]): SpectrumColors {
  if (palette === DEFAULT_PALETTE || palette.length === 0) {
    const p = palette.length ? palette : DEFAULT_PALETTE;
    return { "--spectrum-a": p[0], "--spectrum-b": p[1] ?? p[0], "--spectrum-c": p[2] ?? p[0] };
  }
  const key = palette.join("|");
  const hit = lifted.get(key);
  if (hit) return hit;
  const out: SpectrumColors = {
    "--spectrum-a": palette[0] ? liftPaletteColor(palette[0], 0.26) : "#aeb4c0",
    "--spectrum-b": (palette[1] ?? palette[0]) ? liftPaletteColor(palette[1] ?? palette[0], 0.2) : "#777f8c",
    "--spectrum-c": (palette[2] ?? palette[0]) ? liftPaletteColor(palette[2] ?? palette[0], 0.34) : "#d4d7de",
  };
  if (lifted.size > MAX_CACHED) lifted.clear();
  lifted.set(key, out);
  return out;
}
