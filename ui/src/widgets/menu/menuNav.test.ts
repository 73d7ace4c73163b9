import { describe, expect, it } from "vitest";
import type { MenuView } from "../../shared";
import { dragTarget, elasticOffset, escapeTarget, isBackgroundClick, menuBackTarget } from "./menuNav";

describe("menu navigation", () => {
  it.each<[MenuView, MenuView, MenuView | "close"]>([
    ["home", "home", "close"],
    ["locate", "prayer", "prayer"],
    ["prayer", "home", "home"],
    ["notes", "home", "home"],
    ["calendar", "home", "home"],
    ["bluetooth", "home", "home"],
  ])("from %s the back target is %s and Escape goes to %s", (view, back, esc) => {
    expect(menuBackTarget(view)).toBe(back);
    expect(escapeTarget(view)).toBe(esc);
  });

  it.each<[MenuView, number, number, MenuView | null]>([
    ["calendar", -70, 0, "stopwatch"], // left opens the next
    ["calendar", 70, 0, "prayer"], // right opens the previous
    ["prayer", 70, 0, null], // first view: nothing to the right
    ["bluetooth", -90, 0, null], // last view: nothing to the left
    ["home", -90, 0, null],
    ["locate", -90, 0, null],
    ["calendar", -60, 0, null], // must exceed 60
    ["notes", -30, -600, "wifi"], // short but quick
    ["notes", -30, -400, null], // short and slow
    ["notes", -25, -900, null], // must exceed 25 however quick
  ])("a drag of %s by %d px at %d px/s leads to %s", (view, offset, speed, want) => {
    expect(dragTarget(view, offset, speed)).toBe(want);
  });

  it("the elastic offset follows the pointer's direction and never passes 10 px", () => {
    expect(elasticOffset(0, 0)).toEqual({ x: 0, y: 0 });
    const near = elasticOffset(26, 0);
    expect(near.x).toBeCloseTo(10 * (1 - Math.exp(-1)), 6);
    expect(near.y).toBe(0);
    const diag = elasticOffset(-300, 400);
    expect(Math.hypot(diag.x, diag.y)).toBeLessThan(10);
    expect(Math.hypot(diag.x, diag.y)).toBeGreaterThan(9.99);
    expect(diag.x / diag.y).toBeCloseTo(-0.75, 6);
  });

  it("a click on a control or one that ends a selection is not a background click", () => {
    document.body.innerHTML = '<div id="bg"><span id="plain">x</span><button><span id="inner">b</span></button><div role="switch" id="sw"></div><textarea id="ta"></textarea></div>';
    const el = (id: string) => document.getElementById(id);
    expect(isBackgroundClick(el("plain"), "")).toBe(true);
    expect(isBackgroundClick(el("inner"), "")).toBe(false);
    expect(isBackgroundClick(el("sw"), "")).toBe(false);
    expect(isBackgroundClick(el("ta"), "")).toBe(false);
    expect(isBackgroundClick(el("plain"), "selected words")).toBe(false);
  });
});
