import { describe, expect, it } from "vitest";
import {
  compactWidth,
  expandedSize,
  glassGradient,
  MENU_VIEW_SIZES,
  secondaryMode,
  selectMode,
  springFromDuration,
} from "./sizes";

describe("shape vocabulary", () => {
  it("derives springs from a settle time", () => {
    const a = springFromDuration(0.28);
    expect(a.stiffness).toBeCloseTo(347.258, 3);
    expect(a.damping).toBeCloseTo(31.821, 3);
    const b = springFromDuration(0.22);
    expect(b.stiffness).toBeCloseTo(562.5, 6);
    expect(b.damping).toBeCloseTo(40.5, 6);
  });

  it("clamps the glass gradient", () => {
    expect(glassGradient(-90, 95)).toBe(
      "linear-gradient(120deg, rgba(5, 5, 6, 1) 0%, rgba(5, 5, 6, 1) 90%, rgba(5, 5, 6, 0.1) 100%, rgba(5, 5, 6, 0.1) 100%)",
    );
    expect(glassGradient()).toBe(
      "linear-gradient(180deg, rgba(5, 5, 6, 1) 0%, rgba(5, 5, 6, 1) 42%, rgba(5, 5, 6, 0.1) 73%, rgba(5, 5, 6, 0.1) 100%)",
    );
  });

  it("picks modes, secondaries and widths", () => {
    expect(selectMode(true, true, true, true)).toBe("file");
    expect(selectMode(false, true, true, true)).toBe("paste");
    expect(selectMode(false, false, true, true)).toBe("timer");
    expect(selectMode(false, false, false, true)).toBe("music");
    expect(selectMode(false, false, false, false)).toBe("idle");
    expect(secondaryMode("music", true, true)).toBe("timer");
    expect(secondaryMode("timer", true, true)).toBe("music");
    expect(secondaryMode("timer", true, false)).toBeNull();
    expect(secondaryMode("idle", true, true)).toBeNull();
    const widths: [Parameters<typeof compactWidth>, number][] = [
      [["paste", true, false], 60],
      [["paste", false, false], 334],
      [["music", false, true], 180],
      [["music", false, false], 128],
      [["timer", false, false], 124],
      [["idle", false, false], 176],
      [["file", false, false], 176],
    ];
    for (const [args, w] of widths) expect(compactWidth(...args)).toBe(w);
  });

  it("gives expanded sizes per mode", () => {
    const file = { w: 440, h: 600 };
    expect(expandedSize("menu", false, file, MENU_VIEW_SIZES.notes)).toEqual({ w: 372, h: 250 });
    expect(expandedSize("menu", false, file)).toEqual({ w: 384, h: 320 });
    expect(expandedSize("music", true, file)).toEqual({ w: 355, h: 210 });
    expect(expandedSize("music", false, file)).toEqual({ w: 355, h: 188 });
    expect(expandedSize("file", false, file)).toEqual(file);
    expect(expandedSize("timer", false, file)).toEqual({ w: 340, h: 80 });
    expect(expandedSize("idle", false, file)).toEqual({ w: 310, h: 132 });
  });
});
