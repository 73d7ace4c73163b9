import { describe, expect, it } from "vitest";
import {
  bubbleRect,
  squeezePhaseAt,
  squeezeShape,
  swapDone,
  swipeEnd,
  swipeMove,
  type SwipeRecord,
} from "./interactions";

const rec = (active = false): SwipeRecord => ({ pointerId: 1, startX: 100, startY: 20, active });

describe("swipe", () => {
  it.each([
    ["under 8 px: waits", rec(), 105, 20, { kind: "wait" }],
    ["more vertical: forgotten", rec(), 109, 40, { kind: "forget" }],
    ["8 px across: starts", rec(), 92, 22, { kind: "activate", offset: -3.2 }],
    ["40 px: 16 px offset", rec(true), 140, 20, { kind: "follow", offset: 16 }],
    ["far: clamped to 26", rec(true), 300, 90, { kind: "follow", offset: 26 }],
    ["far left: clamped to -26", rec(true), -200, 20, { kind: "follow", offset: -26 }],
  ] as const)("%s", (_, r, x, y, want) => {
    expect(swipeMove(r, x, y)).toEqual(want);
  });

  it.each([
    ["never active: nothing", rec(), 0, false, { springBack: false, skip: 0 }],
    ["40 px: springs back", rec(true), 60, false, { springBack: true, skip: 0 }],
    ["60 px left: next", rec(true), 40, false, { springBack: true, skip: 1 }],
    ["56 px right: previous", rec(true), 156, false, { springBack: true, skip: -1 }],
    ["cancelled: springs back", rec(true), 0, true, { springBack: true, skip: 0 }],
  ] as const)("end: %s", (_, r, x, cancelled, want) => {
    expect(swipeEnd(r, x, cancelled)).toEqual(want);
  });
});

describe("squeeze after a collapse", () => {
  it.each([
    [0, "squeeze"],
    [219, "squeeze"],
    [220, "release"],
    [604, "release"],
    [605, "none"],
  ])("%s ms -> %s", (ms, phase) => {
    expect(squeezePhaseAt(ms)).toBe(phase);
  });

  it("narrows by 18 px and lifts 3 px (moving a pill up), not the mini shape", () => {
    expect(squeezeShape("squeeze", false, "pill")).toEqual({ narrow: 18, lift: 3, y: -3 });
    expect(squeezeShape("squeeze", false, "notch")).toEqual({ narrow: 18, lift: 3, y: 0 });
    expect(squeezeShape("squeeze", true, "pill")).toEqual({ narrow: 0, lift: 0, y: 0 });
    expect(squeezeShape("release", false, "pill")).toEqual({ narrow: 0, lift: 0, y: 0 });
  });
});

describe("bubble and swap", () => {
  it("reports the bubble 10 px right of the shape, grown by 4 px", () => {
    // window 600 wide, compact 128, bubble 38: x = 300 + 64 + 10 + 19 - 19 - 4
    expect(bubbleRect(600, 128, 38, 6)).toEqual([370, 2, 46, 46]);
  });

  it("ends a pending swap on the new title, or 1.5 s after the later of the swap and the last title change", () => {
    const to = { title: "B", artist: "", albumArt: "", isPlaying: true };
    const p = { to, from: { ...to, title: "A" }, at: 1000 };
    expect(swapDone(p, { ...to, title: "B" }, 0, 1001)).toBe(true);
    expect(swapDone(p, { ...to, title: "A" }, 0, 2499)).toBe(false);
    expect(swapDone(p, { ...to, title: "A" }, 0, 2500)).toBe(true);
    expect(swapDone(p, { ...to, title: "C" }, 2000, 3400)).toBe(false);
  });
});
