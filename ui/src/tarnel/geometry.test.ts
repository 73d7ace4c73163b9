import { describe, expect, it } from "vitest";
import {
  backdropDarkness,
  bubbleSize,
  compactHeightOf,
  compactWidthOf,
  frameTop,
  isMiniForm,
  lyricExtra,
  nextActiveWidget,
  outlineColor,
  rectFromBox,
  reserveHeight,
  shapeFill,
  shapeTarget,
  shoulderSize,
  windowHeight,
  type ShapeInput,
  type TarnelStyle,
} from "./geometry";
import { TARNEL_SIZES } from "../shared";

const base: ShapeInput = {
  style: "pill",
  big: false,
  expanded: TARNEL_SIZES.expanded,
  compactWidth: 128,
  compactHeight: 38,
  smallPill: false,
  expandedHudHeight: null,
  mode: "music",
  pressed: false,
  behindish: false,
  clickBounce: false,
  wiggling: false,
  squeezeLift: 0,
  squeezeNarrow: 0,
  squeezing: false,
};

describe("frame sizes from settings", () => {
  it("places the shape by style", () => {
    const rows: [TarnelStyle, number, number, number][] = [
      // style, pillTop, top, shoulder (setting 14)
      ["pill", 0, 6, 0],
      ["pill", 10, 16, 0],
      ["pill", -20, 0, 0],
      ["notch", 10, 0, 14],
      ["tab", 10, 0, 8],
    ];
    for (const [style, pillTop, top, shoulder] of rows) {
      expect(frameTop(style, pillTop)).toBe(top);
      expect(shoulderSize(style, 14)).toBe(shoulder);
    }
  });

  it("decides the mini form", () => {
    const m = (o: Partial<Parameters<typeof isMiniForm>[0]>) =>
      isMiniForm({ behindish: false, compactHud: false, mode: "idle", pausedIdle: false, ...o });
    expect(m({})).toBe(true);
    expect(m({ compactHud: true })).toBe(false);
    expect(m({ compactHud: true, behindish: true, mode: "timer" })).toBe(true);
    expect(m({ mode: "music" })).toBe(false);
    expect(m({ mode: "music", pausedIdle: true })).toBe(true);
    expect(m({ mode: "timer", pausedIdle: true })).toBe(false);
  });

  it("applies size offsets with floors", () => {
    const w = (o: Partial<Parameters<typeof compactWidthOf>[0]>) =>
      compactWidthOf({ hudWidth: null, mode: "music", mini: false, lyricsMode: false, offsets: { w: 0, h: 0 }, lyricExtra: 0, ...o });
    expect(w({})).toBe(128);
    expect(w({ offsets: { w: 20, h: 0 } })).toBe(148);
    expect(w({ mini: true, offsets: { w: -40, h: 0 } })).toBe(36);
    expect(w({ hudWidth: 150, offsets: { w: 10, h: 0 }, lyricExtra: 99 })).toBe(160);
    expect(w({ lyricsMode: true, lyricExtra: 40 })).toBe(220);
    expect(compactHeightOf(false, { w: 0, h: 0 })).toBe(38);
    expect(compactHeightOf(true, { w: 0, h: 4 })).toBe(34);
    expect(compactHeightOf(true, { w: 0, h: -20 })).toBe(20);
    expect(bubbleSize({ w: 0, h: 0 })).toBe(38);
    expect(bubbleSize({ w: 0, h: -30 })).toBe(20);
  });

  it("limits the lyric ticker's extra width", () => {
    expect(lyricExtra(false, 400, 0)).toBe(0);
    expect(lyricExtra(true, 150, 0)).toBe(0);
    expect(lyricExtra(true, 260, 0)).toBe(80);
    expect(lyricExtra(true, 900, 0)).toBe(240);
    expect(lyricExtra(true, 900, 20)).toBe(220);
    expect(lyricExtra(true, 900, 300)).toBe(0);
  });
});

describe("shape target", () => {
  it("rounds every style collapsed and expanded", () => {
    const rows: [TarnelStyle, boolean, Partial<ShapeInput>, number, number][] = [
      // style, big, extra, top radius, bottom radius
      ["pill", false, {}, 19, 19],
      ["pill", true, {}, 40, 40],
      ["pill", true, { smallPill: true }, 28, 28],
      ["pill", true, { expandedHudHeight: 70 }, 35, 35],
      ["notch", false, {}, 0, 18],
      ["notch", false, { compactHeight: 30 }, 0, 15],
      ["notch", true, {}, 0, 34],
      ["notch", true, { smallPill: true }, 0, 28],
      ["tab", false, {}, 0, 12],
      ["tab", true, {}, 0, 20],
      ["tab", true, { expandedHudHeight: 70 }, 0, 35],
    ];
    for (const [style, big, extra, top, bottom] of rows) {
      const t = shapeTarget({ ...base, style, big, ...extra });
      expect([style, big, extra, t.topRadius, t.bottomRadius]).toEqual([style, big, extra, top, bottom]);
    }
  });

  it("sizes the shape collapsed, squeezed and expanded", () => {
    expect(shapeTarget(base)).toMatchObject({ width: 128, height: 38, scale: 1, y: 0, scaleX: 1, scaleY: 1 });
    expect(shapeTarget({ ...base, big: true })).toMatchObject({ width: 355, height: 188 });
    expect(shapeTarget({ ...base, compactWidth: 40, squeezeNarrow: 18 }).width).toBe(30);
    const squeezed = shapeTarget({ ...base, squeezeLift: 3, squeezeNarrow: 18, squeezing: true });
    expect(squeezed).toMatchObject({ width: 110, height: 41, y: -3 });
    expect(shapeTarget({ ...base, style: "notch", squeezeLift: 3, squeezing: true }).y).toBe(0);
  });

  it("bounces and presses", () => {
    expect(shapeTarget({ ...base, clickBounce: true })).toMatchObject({ scale: 1.1, y: expect.closeTo(-1.9, 9) });
    expect(shapeTarget({ ...base, pressed: true })).toMatchObject({ scale: 1.1 });
    expect(shapeTarget({ ...base, pressed: true, behindish: true })).toMatchObject({ scale: 1, y: 0 });
    expect(shapeTarget({ ...base, pressed: true, mode: "paste" }).scale).toBe(1);
    expect(shapeTarget({ ...base, pressed: true, big: true }).scale).toBe(0.988);
    expect(shapeTarget({ ...base, pressed: true, big: true, mode: "paste" }).scale).toBe(1);
    expect(shapeTarget({ ...base, clickBounce: true, style: "tab" }).y).toBe(0);
    expect(shapeTarget({ ...base, wiggling: true })).toMatchObject({ scaleX: 1.06, scaleY: 1.12 });
  });
});

describe("what the native side is told", () => {
  it("asks for the window height", () => {
    // pill, pillTop 10, no offsets, collapsed
    expect(windowHeight(false, 0, frameTop("pill", 10), 0)).toBe(73);
    // notch, compact h -8, mini h 20
    expect(windowHeight(false, 0, 0, Math.max(0, -8, 20))).toBe(83);
    // the media player expanded and collapsed, pill at pillTop 0
    expect(windowHeight(true, 188, 6, 0)).toBe(212);
    expect(windowHeight(false, 188, 6, 0)).toBe(63);
  });

  it("reserves the top strip", () => {
    expect(reserveHeight(16, 0, 0)).toBe(60);
    expect(reserveHeight(0, -8, 20)).toBe(56);
    expect(reserveHeight(6, 0.4, 0)).toBe(51);
  });

  it("grows the content box into a hit rectangle", () => {
    expect(rectFromBox({ left: 235.6, top: 6, width: 128.4, height: 37.5 })).toEqual([234, 4, 132, 42]);
    expect(rectFromBox({ left: 0, top: 0, width: 0, height: 30 })).toBeNull();
  });

  it("reads the backdrop darkness", () => {
    expect(backdropDarkness(null)).toBe(0);
    expect(backdropDarkness("x")).toBe(0);
    expect(backdropDarkness(1.7)).toBe(1);
    expect(backdropDarkness(0.25)).toBe(0.25);
    expect(outlineColor(0)).toBe("rgba(150, 152, 160, 0.000)");
    expect(outlineColor(1)).toBe("rgba(150, 152, 160, 0.340)");
  });

  it("follows media reports with the active widget", () => {
    expect(nextActiveWidget("idle", "Song")).toBe("spotify");
    expect(nextActiveWidget("timer", "Song")).toBe("timer");
    expect(nextActiveWidget("spotify", "Tidak ada media")).toBe("idle");
    expect(nextActiveWidget("spotify", "")).toBe("idle");
    expect(nextActiveWidget("timer", "")).toBe("timer");
  });
});

describe("shapeFill", () => {
  const open = { big: true, smallPill: false, behind: false, fileView: "menu" } as const;
  it.each([
    ["menu", "glass", open, "glass"],
    ["menu", "frosted", open, "frosted"],
    ["menu", "black", open, "black"],
    ["menu", "glass", { ...open, smallPill: true }, "black"],
    ["music", "glass", open, "glass"],
    ["music", "frosted", open, "black"],
    ["music", "glass", { ...open, behind: true }, "black"],
    ["file", "glass", open, "glass"],
    ["file", "frosted", open, "glass"],
    ["file", "black", open, "black"],
    ["file", "glass", { ...open, fileView: "crop" }, "black"],
    ["file", "glass", { ...open, big: false }, "black"],
  ] as const)("%s in the %s theme (%o) is %s", (mode, theme, rest, want) => {
    expect(shapeFill({ mode, theme, ...rest })).toBe(want);
  });
});
