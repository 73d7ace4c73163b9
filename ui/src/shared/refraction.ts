// Refraction of the backdrop near a glass element's rounded edge: an SVG
// displacement filter whose map pushes pixels inwards within a bevel.
// Maps are computed once per size, radius and pixel ratio, and the latest
// MAX_FILTERS of them are kept for the page.

export const BEVEL_LIMIT = 20;
export const BEVEL_FACTOR = 0.36;
export const SCALE_FACTOR = 0.45;
export const MAX_FILTERS = 80;
export const MIN_SIDE = 8;
export const RESIZE_DEBOUNCE_MS = 60;

export interface DisplacementMap {
  id: string;
  w: number;
  h: number;
  url: string;
  scale: number;
}

// The maps made so far, by filter id, the least recently used first: at most
// MAX_FILTERS of them (each holds its picture as a data URL), so a page whose
// glass takes many sizes over a day does not keep a map of every one.
const cache = new Map<string, DisplacementMap>();

export function pixelRatio(): number {
  const dpr = typeof window !== "undefined" ? window.devicePixelRatio || 1 : 1;
  return Math.min(2, dpr);
}

export function filterId(w: number, h: number, r: number, dpr = pixelRatio()): string {
  return `lgr-${w}-${h}-${r}-${Math.round(Math.min(2, dpr) * 100)}`;
}

export function bevelOf(w: number, h: number): number {
  return Math.min(BEVEL_LIMIT, Math.min(w, h) * BEVEL_FACTOR);
}

// Displacement at a point relative to the element's centre, each axis in -1..1.
export function displacementAt(
  px: number,
  py: number,
  w: number,
  h: number,
  r: number,
  b: number,
): [number, number] {
  const qx = Math.abs(px) - (w / 2 - r);
  const qy = Math.abs(py) - (h / 2 - r);
  const ox = Math.max(qx, 0);
  const oy = Math.max(qy, 0);
  const outside = Math.hypot(ox, oy);
  const depth = -(outside + Math.min(Math.max(qx, qy), 0) - r);
  if (!(depth > 0 && depth < b)) return [0, 0];
  const f = (1 - depth / b) ** 2;
  let dx: number;
  let dy: number;
  if (outside > 0) {
    dx = (ox / outside) * Math.sign(px);
    dy = (oy / outside) * Math.sign(py);
  } else if (qx > qy) {
    dx = Math.sign(px);
    dy = 0;
  } else {
    dx = 0;
    dy = Math.sign(py);
  }
  return [-dx * f + 0, -dy * f + 0];
}

// RGBA bytes of the map: red and green carry x and y around 127.5.
export function displacementPixels(w: number, h: number, r: number, d: number): {
  width: number;
  height: number;
  data: Uint8ClampedArray;
} {
  const width = Math.max(1, Math.round(w * d));
  const height = Math.max(1, Math.round(h * d));
  const data = new Uint8ClampedArray(width * height * 4);
  const b = bevelOf(w, h);
  for (let j = 0; j < height; j++) {
    const py = ((j + 0.5) * h) / height - h / 2;
    for (let i = 0; i < width; i++) {
      const px = ((i + 0.5) * w) / width - w / 2;
      const [dx, dy] = displacementAt(px, py, w, h, r, b);
      const o = (j * width + i) * 4;
      data[o] = Math.round(127.5 + 127.5 * dx);
      data[o + 1] = Math.round(127.5 + 127.5 * dy);
      data[o + 2] = 128;
      data[o + 3] = 255;
    }
  }
  return { width, height, data };
}

// A surface whose map can be made ahead of its first showing.
export interface GlassMapSize {
  w: number;
  h: number;
  r: number;
}

export function buildDisplacementMap(w: number, h: number, r: number): DisplacementMap | null {
  const d = pixelRatio();
  const id = filterId(w, h, r, d);
  const hit = cache.get(id);
  if (hit) {
    cache.delete(id);
    cache.set(id, hit);
    return hit;
  }
  const px = displacementPixels(w, h, r, d);
  const canvas = document.createElement("canvas");
  canvas.width = px.width;
  canvas.height = px.height;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext("2d");
  } catch {
    ctx = null;
  }
  if (!ctx) return null;
  const image = ctx.createImageData(px.width, px.height);
  image.data.set(px.data);
  ctx.putImageData(image, 0, 0);
  const map = { id, w, h, url: canvas.toDataURL("image/png"), scale: bevelOf(w, h) * SCALE_FACTOR * 2 };
  cache.set(id, map);
  if (cache.size > MAX_FILTERS) cache.delete(cache.keys().next().value!);
  return map;
}

const SVG_NS = "http://www.w3.org/2000/svg";

export function addRefractionFilter(defs: Element, map: DisplacementMap): void {
  const doc = defs.ownerDocument;
  const filter = doc.createElementNS(SVG_NS, "filter");
  const attrs: Record<string, string> = {
    id: map.id,
    x: "0",
    y: "0",
    width: "100%",
    height: "100%",
    filterUnits: "objectBoundingBox",
    primitiveUnits: "userSpaceOnUse",
    "color-interpolation-filters": "sRGB",
  };
  for (const [k, v] of Object.entries(attrs)) filter.setAttribute(k, v);
  const image = doc.createElementNS(SVG_NS, "feImage");
  for (const [k, v] of Object.entries({
    x: "0",
    y: "0",
    width: String(map.w),
    height: String(map.h),
    preserveAspectRatio: "none",
    result: "map",
    href: map.url,
  }))
    image.setAttribute(k, v);
  const disp = doc.createElementNS(SVG_NS, "feDisplacementMap");
  for (const [k, v] of Object.entries({
    in: "SourceGraphic",
    in2: "map",
    scale: String(map.scale),
    xChannelSelector: "R",
    yChannelSelector: "G",
  }))
    disp.setAttribute(k, v);
  filter.append(image, disp);
  defs.append(filter);
}

// An element's top-left corner radius in px (percentages of the smaller side).
export function cornerRadius(style: string, w: number, h: number): number {
  const first = style.trim().split(/\s+/)[0] ?? "0";
  const n = parseFloat(first);
  if (!Number.isFinite(n)) return 0;
  return first.endsWith("%") ? (n / 100) * Math.min(w, h) : n;
}

// Tracks the filters one glass layer has made.
export class RefractionLayer {
  private made = new Set<string>();

  constructor(private readonly defs: Element) {}

  // Gives the element its filter, or takes it away when too small or when
  // the layer has run out of filters.
  apply(el: HTMLElement): void {
    const w = Math.round(el.offsetWidth);
    const h = Math.round(el.offsetHeight);
    if (w < MIN_SIDE || h < MIN_SIDE) {
      el.style.removeProperty("--lg-refract");
      return;
    }
    const r = Math.round(
      Math.min(cornerRadius(getComputedStyle(el).borderTopLeftRadius, w, h), w / 2, h / 2),
    );
    const id = filterId(w, h, r);
    if (!this.made.has(id)) {
      if (this.made.size >= MAX_FILTERS) {
        el.style.removeProperty("--lg-refract");
        return;
      }
      const map = buildDisplacementMap(w, h, r);
      if (!map) {
        el.style.removeProperty("--lg-refract");
        return;
      }
      addRefractionFilter(this.defs, map);
      this.made.add(id);
    }
    el.style.setProperty("--lg-refract", `url(#${id})`);
  }

  get count(): number {
    return this.made.size;
  }
}
