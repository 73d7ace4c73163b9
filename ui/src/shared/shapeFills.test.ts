import { describe, expect, it } from "vitest";
import { shapeFills } from "./shapeFills";
import { glassGradient } from "./sizes";

// WCAG contrast of two sRGB greys given as 0..255.
const lin = (v: number) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
const contrast = (a: number, b: number) => (Math.max(lin(a), lin(b)) + 0.05) / (Math.min(lin(a), lin(b)) + 0.05);
const over = (c: number, a: number, under: number) => c * a + under * (1 - a);

// The last rgba() of a CSS background: the see-through part.
function base(css: string): [number, number] {
  const m = [...css.matchAll(/rgba\(([\d.]+), [\d.]+, [\d.]+, ([\d.]+)\)/g)].at(-1)!;
  return [Number(m[1]), Number(m[2])];
}

// What a fill shows at its most see-through point over a backdrop grey;
// the frosted sheen is 0.14 white at its top.
const glassShows = (d: number, under: number) => over(...base(shapeFills(d).glass), under);
const frostedShows = (d: number, under: number) => over(255, 0.14, over(...base(shapeFills(d).frosted), under));

describe("the shape's see-through fills", () => {
  it("are the designed fills over dark surroundings, also where the frame's darkness rests just short of 1", () => {
    for (const d of [1, 0.995]) {
      const f = shapeFills(d, 12, 50);
      expect(f.glass).toBe(glassGradient(12, 50));
      expect(f.frosted).toBe(
        "linear-gradient(to bottom, rgba(255, 255, 255, 0.14) 0%, rgba(255, 255, 255, 0.05) 100%), rgba(28, 28, 32, 0.5)",
      );
    }
  });

  it("keep white text at 55 % readable over a white window, and a white icon at 40 % visible", () => {
    for (const shows of [glassShows(0, 255), frostedShows(0, 255)]) {
      expect(contrast(over(255, 0.55, shows), shows)).toBeGreaterThanOrEqual(4.5);
      expect(contrast(over(255, 0.4, shows), shows)).toBeGreaterThanOrEqual(3);
    }
    // before any report, and on a report that is no number, the page is careful
    expect(shapeFills(Number.NaN)).toEqual(shapeFills(0));
  });

  it("thicken steadily as the surroundings brighten, drawing the same over black", () => {
    const steps = [1, 0.75, 0.5, 0.25, 0];
    const overWhite = steps.map((d) => [glassShows(d, 255), frostedShows(d, 255)]);
    for (let i = 1; i < steps.length; i++) {
      expect(overWhite[i][0]).toBeLessThan(overWhite[i - 1][0]);
      expect(overWhite[i][1]).toBeLessThan(overWhite[i - 1][1]);
    }
    for (const d of steps) expect(frostedShows(d, 0)).toBeCloseTo(frostedShows(1, 0), 1);
  });

  it("keep the solid part where the drop puts it", () => {
    expect(shapeFills(0, 0, 30).glass).toMatch(/rgba\(5, 5, 6, 1\) 30%, rgba\(5, 5, 6, 0\.97\) 61%/);
  });
});
