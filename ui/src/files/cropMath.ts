// The crop frame's geometry, in source pixels (floating point).

export interface CropBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type CropHandle = "move" | "nw" | "ne" | "sw" | "se" | "n" | "s" | "w" | "e";

export const CROP_MIN_SIZE = 16;

// When hi is below lo, lo wins.
export function clampRange(value: number, lo: number, hi: number): number {
  return Math.min(Math.max(value, lo), Math.max(lo, hi));
}

// The largest rectangle of the ratio inside the image, as near to rect's
// centre as the image allows.
export function fitAspect(rect: CropBox, ratio: number, W: number, H: number): CropBox {
  const w = Math.min(W, H * ratio);
  const h = w / ratio;
  const cx = rect.x + rect.w / 2;
  const cy = rect.y + rect.h / 2;
  return { x: clampRange(cx - w / 2, 0, W - w), y: clampRange(cy - h / 2, 0, H - h), w, h };
}

// The frame after dragging a handle by (dx, dy) source pixels from `start`.
export function dragCropRect(
  handle: CropHandle,
  start: CropBox,
  dx: number,
  dy: number,
  ratio: number | null,
  W: number,
  H: number,
): CropBox {
  const m = CROP_MIN_SIZE;
  const { x, y, w, h } = start;
  if (handle === "move") {
    return { x: clampRange(x + dx, 0, W - w), y: clampRange(y + dy, 0, H - h), w, h };
  }
  if (ratio === null) {
    let left = x;
    let top = y;
    let right = x + w;
    let bottom = y + h;
    if (handle.includes("w")) left = clampRange(left + dx, 0, right - m);
    if (handle.includes("e")) right = clampRange(right + dx, left + m, W);
    if (handle.includes("n")) top = clampRange(top + dy, 0, bottom - m);
    if (handle.includes("s")) bottom = clampRange(bottom + dy, top + m, H);
    return { x: left, y: top, w: right - left, h: bottom - top };
  }
  const r = ratio;
  const mw = m * Math.max(1, r);
  const mh = m * Math.max(1, 1 / r);
  const sx = handle.includes("w") ? -1 : 1;
  const sy = handle.includes("n") ? -1 : 1;
  const ax = sx > 0 ? x : x + w;
  const ay = sy > 0 ? y : y + h;
  if (handle.length === 2) {
    const max = Math.min(sx > 0 ? W - ax : ax, (sy > 0 ? H - ay : ay) * r);
    const nw = clampRange(Math.max(w + sx * dx, (h + sy * dy) * r), Math.min(mw, max), max);
    const nh = nw / r;
    return { x: sx > 0 ? ax : ax - nw, y: sy > 0 ? ay : ay - nh, w: nw, h: nh };
  }
  if (handle === "e" || handle === "w") {
    const cy = y + h / 2;
    const max = Math.min(sx > 0 ? W - ax : ax, 2 * Math.min(cy, H - cy) * r);
    const nw = clampRange(w + sx * dx, Math.min(mw, max), max);
    const nh = nw / r;
    return { x: sx > 0 ? ax : ax - nw, y: cy - nh / 2, w: nw, h: nh };
  }
  const cx = x + w / 2;
  const max = Math.min(sy > 0 ? H - ay : ay, (2 * Math.min(cx, W - cx)) / r);
  const nh = clampRange(h + sy * dy, Math.min(mh, max), max);
  const nw = nh * r;
  return { x: cx - nw / 2, y: sy > 0 ? ay : ay - nh, w: nw, h: nh };
}

// A size typed into the width or height field, fitted to the image.
export function applyTypedSize(
  rect: CropBox,
  field: "w" | "h",
  n: number,
  ratio: number | null,
  W: number,
  H: number,
): CropBox {
  let w = field === "w" ? n : rect.w;
  let h = field === "h" ? n : rect.h;
  if (ratio !== null) {
    if (field === "w") h = w / ratio;
    else w = h * ratio;
    const k = Math.min(1, W / w, H / h);
    w *= k;
    h *= k;
  } else {
    w = Math.min(w, W);
    h = Math.min(h, H);
  }
  return { x: clampRange(rect.x, 0, W - w), y: clampRange(rect.y, 0, H - h), w, h };
}

// The whole-pixel rectangle handed to the apply command.
export function cropRectToApply(rect: CropBox, W: number, H: number) {
  const width = clampRange(Math.round(rect.w), 1, W);
  const height = clampRange(Math.round(rect.h), 1, H);
  return {
    x: clampRange(Math.round(rect.x), 0, W - width),
    y: clampRange(Math.round(rect.y), 0, H - height),
    width,
    height,
  };
}

export function cropScale(W: number, H: number): number {
  return Math.min(400 / W, 330 / H);
}

export function isCropDirty(rect: CropBox, ratio: number | null, W: number, H: number): boolean {
  return (
    ratio !== null ||
    Math.round(rect.x) !== 0 ||
    Math.round(rect.y) !== 0 ||
    Math.round(rect.w) !== W ||
    Math.round(rect.h) !== H
  );
}
