import { describe, expect, it } from "vitest";
import { DEFAULT_PALETTE, liftPaletteColor, paletteFromPixels, spectrumColors } from "./palette";

// RGBA bytes of n pixels of each colour.
function pixels(...groups: [number[], number][]): number[] {
  return groups.flatMap(([rgba, n]) => Array.from({ length: n }, () => rgba).flat());
}

describe("paletteFromPixels", () => {
  it("orders buckets by score and count, saturated colours first, as mean rgb colours", () => {
    const data = pixels(
      [[200, 40, 40, 255], 50], // red, saturated
      [[120, 120, 120, 255], 60], // grey: more pixels, but dull
      [[40, 40, 200, 255], 30], // blue
      [[40, 200, 40, 255], 5], // green, few
    );
    expect(paletteFromPixels(data)).toEqual(["rgb(200, 40, 40)", "rgb(40, 40, 200)", "rgb(120, 120, 120)"]);
  });

  it("skips transparent, near-black and near-white pixels; all of them yields nothing", () => {
    const data = pixels([[0, 0, 0, 255], 100], [[255, 255, 255, 255], 100], [[200, 40, 40, 100], 100]);
    expect(paletteFromPixels(data)).toEqual([]);
  });
});

describe("spectrum colours", () => {
  it("uses the default palette unchanged and lifts album colours", () => {
    expect(spectrumColors(DEFAULT_PALETTE)).toEqual({
      "--spectrum-a": "#9da3ad",
      "--spectrum-b": "#737b89",
      "--spectrum-c": "#d2d5dc",
    });
    const lifted = spectrumColors(["rgb(60, 10, 10)"]);
    expect(lifted["--spectrum-a"]).not.toBe("rgb(60, 10, 10)");
    expect(spectrumColors(["rgb(60, 10, 10)"])).toBe(lifted); // cached
  });

  it.each([
    ["rgb(20, 20, 22)", 0.26, "rgb(179, 179, 179)"], // grey: lightness raised to 0.7
    ["#f0f0f0", 0.26, "rgb(230, 230, 230)"], // grey: lightness held at 0.9
    ["not a colour", 0.26, "not a colour"],
  ])("%s -> %s", (c, target, want) => {
    expect(liftPaletteColor(c, target)).toBe(want);
  });

  it("raises a dark saturated colour until it is bright enough, and no further than 0.82", () => {
    const lum = (c: string) => {
      const [r, g, b] = c.match(/\d+/g)!.map(Number).map((v) => {
        const x = v / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    expect(lum(liftPaletteColor("rgb(60, 10, 10)", 0.26))).toBeGreaterThanOrEqual(0.25);
    expect(lum(liftPaletteColor("rgb(0, 0, 90)", 0.9))).toBeLessThan(0.9);
  });
});
