import { describe, expect, it } from "vitest";
import {
  applyTypedSize,
  clampRange,
  cropRectToApply,
  cropScale,
  dragCropRect,
  fitAspect,
  isCropDirty,
  type CropBox,
  type CropHandle,
} from "./cropMath";

const W = 4000;
const H = 3000;
const whole: CropBox = { x: 0, y: 0, w: W, h: H };

describe("clampRange", () => {
  it.each([
    [5, 0, 10, 5],
    [-1, 0, 10, 0],
    [11, 0, 10, 10],
    [5, 8, 3, 8], // hi below lo: lo
  ])("clampRange(%d, %d, %d) = %d", (v, lo, hi, out) => expect(clampRange(v, lo, hi)).toBe(out));
});

describe("fitAspect", () => {
  it("1:1 then 16:9 on a 4000 x 3000 image", () => {
    const square = fitAspect(whole, 1, W, H);
    expect(square).toEqual({ x: 500, y: 0, w: 3000, h: 3000 });
    expect(fitAspect(square, 16 / 9, W, H)).toEqual({ x: 0, y: 375, w: 4000, h: 2250 });
  });

  it("keeps a frame near the edge inside the image", () => {
    expect(fitAspect({ x: 3900, y: 2900, w: 100, h: 100 }, 3 / 4, W, H)).toEqual({ x: 1750, y: 0, w: 2250, h: 3000 });
  });
});

describe("dragCropRect", () => {
  const start: CropBox = { x: 1000, y: 1000, w: 1000, h: 1000 };
  it.each<[string, CropHandle, number, number, number | null, CropBox]>([
    ["move is kept inside", "move", 5000, -5000, null, { x: 3000, y: 0, w: 1000, h: 1000 }],
    ["free e to the left stops at 16", "e", -5000, 0, null, { x: 1000, y: 1000, w: 16, h: 1000 }],
    ["free nw", "nw", -200, -300, null, { x: 800, y: 700, w: 1200, h: 1300 }],
    ["free w past the edge", "w", -5000, 0, null, { x: 0, y: 1000, w: 2000, h: 1000 }],
    ["free s to the bottom", "s", 0, 9000, null, { x: 1000, y: 1000, w: 1000, h: 2000 }],
    ["1:1 se, the larger proposal wins", "se", 100, 400, 1, { x: 1000, y: 1000, w: 1400, h: 1400 }],
    ["1:1 se, capped by the image", "se", 9000, 0, 1, { x: 1000, y: 1000, w: 2000, h: 2000 }],
    ["1:1 nw shrinks to the minimum", "nw", 5000, 5000, 1, { x: 1984, y: 1984, w: 16, h: 16 }],
    ["1:1 e keeps the vertical centre", "e", 400, 0, 1, { x: 1000, y: 800, w: 1400, h: 1400 }],
    ["1:1 n keeps the horizontal centre", "n", 0, -200, 1, { x: 900, y: 800, w: 1200, h: 1200 }],
    ["2:1 w min width is 32", "w", 5000, 0, 2, { x: 1968, y: 1492, w: 32, h: 16 }],
  ])("%s", (_n, handle, dx, dy, ratio, expected) => {
    expect(dragCropRect(handle, start, dx, dy, ratio, W, H)).toEqual(expected);
  });
});

describe("the fields and apply", () => {
  it("a typed width is fitted to the image, with and without a ratio", () => {
    expect(applyTypedSize(whole, "w", 5000, null, W, H)).toEqual(whole);
    const square = fitAspect(whole, 1, W, H);
    expect(applyTypedSize(square, "w", 5000, 1, W, H)).toMatchObject({ w: 3000, h: 3000 });
    expect(applyTypedSize(square, "h", 100, 1, W, H)).toEqual({ x: 500, y: 0, w: 100, h: 100 });
  });

  it("an untouched editor applies the whole image and is not dirty", () => {
    expect(cropRectToApply(whole, W, H)).toEqual({ x: 0, y: 0, width: W, height: H });
    expect(isCropDirty(whole, null, W, H)).toBe(false);
    expect(isCropDirty(whole, 1, W, H)).toBe(true);
    expect(cropRectToApply({ x: 3999.6, y: -1, w: 0.2, h: 9000 }, W, H)).toEqual({ x: 3999, y: 0, width: 1, height: 3000 });
  });

  it.each([
    [4000, 3000, 0.1],
    [100, 50, 4],
  ])("a %d x %d image is shown at scale %d", (w, h, e) => expect(cropScale(w, h)).toBeCloseTo(e));
});
