import { describe, expect, it } from "vitest";
import { maskPixels, normalizeIconSvg } from "./iconMask";

// 96 x 96 pixels: `dark` opaque black ones, `light` opaque white ones, the rest transparent.
function pixels(dark: number, light: number, extra: number[][] = []): Uint8ClampedArray {
  const data = new Uint8ClampedArray(96 * 96 * 4);
  let i = 0;
  const put = (r: number, g: number, b: number, a: number) => {
    data.set([r, g, b, a], i);
    i += 4;
  };
  for (const px of extra) put(px[0], px[1], px[2], px[3]);
  for (let k = 0; k < dark; k++) put(0, 0, 0, 255);
  for (let k = 0; k < light; k++) put(255, 255, 255, 255);
  return data;
}

describe("maskPixels", () => {
  it("keeps coverage only for single-tone icons", () => {
    // 200 light pixels are under 2 % of 9216: not two-tone.
    const data = pixels(1000, 184, [[255, 255, 255, 128]]);
    maskPixels(data);
    expect([...data.slice(0, 4)]).toEqual([0, 0, 0, 128]);
    expect(data[4 * 1001 + 3]).toBe(255); // a white pixel still fully covers
  });

  it("turns the light detail of two-tone icons into holes", () => {
    const data = pixels(1000, 1000, [[128, 128, 128, 255]]);
    maskPixels(data);
    expect(data[3]).toBe(Math.round(255 * (1 - (0.2126 + 0.7152 + 0.0722) * 128 / 255)));
    expect(data[4 * 1 + 3]).toBe(255); // black
    expect(data[4 * 1001 + 3]).toBe(0); // white
    expect(data[4 * 5000 + 3]).toBe(0); // transparent stays
    expect(data.filter((_, k) => k % 4 !== 3).every((v) => v === 0)).toBe(true);
  });
});

describe("normalizeIconSvg", () => {
  it("adds a view box and namespace, sizes to 96 and blackens currentColor", () => {
    const out = normalizeIconSvg('<svg width="16" height="24"><path fill="CurrentColor" d="M0 0h4"/></svg>');
    const svg = new DOMParser().parseFromString(out, "image/svg+xml").documentElement;
    expect(svg.getAttribute("viewBox")).toBe("0 0 16 24");
    expect(svg.getAttribute("xmlns")).toBe("http://www.w3.org/2000/svg");
    expect(svg.getAttribute("width")).toBe("96");
    expect(svg.getAttribute("preserveAspectRatio")).toBe("xMidYMid meet");
    expect(out).toContain('fill="#000000"');
    expect(out).not.toMatch(/currentcolor/i);
  });

  it("keeps a view box and leaves other text alone", () => {
    expect(normalizeIconSvg('<svg viewBox="0 0 5 5"></svg>')).toContain('viewBox="0 0 5 5"');
    expect(normalizeIconSvg("not an icon")).toBe("not an icon");
    expect(normalizeIconSvg("<svg><g></svg>")).toBe("<svg><g></svg>");
  });
});
