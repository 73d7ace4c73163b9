import { describe, expect, it } from "vitest";
import { translate } from "../settings/i18n";
import {
  RADIAL_CANCEL_ID,
  RADIAL_MORE_ID,
  RADIAL_PALETTES,
  centreFontSize,
  centreText,
  nextPage,
  pageSlices,
  radialPalette,
  radialSlicePath,
  sliceFill,
  sliceSpan,
  type CentreInput,
  type RingAction,
} from "./ring";

const ids = (n: number) => Array.from({ length: n }, (_, i) => `a${i}`);

describe("paging", () => {
  it.each([
    [3, 0, ["a0", "a1", "a2"], 1],
    [7, 0, ids(7), 1],
    [8, 0, ["a0", "a1", "a2", RADIAL_MORE_ID, "a3", "a4", "a5"], 2],
    [8, 1, ["a6", RADIAL_MORE_ID, "a7"], 2],
    [12, 1, ["a6", "a7", "a8", RADIAL_MORE_ID, "a9", "a10", "a11"], 2],
    [13, 2, ["a12", RADIAL_MORE_ID], 3],
    // A page beyond the last one after the list shrank: the last page.
    [8, 5, ["a6", RADIAL_MORE_ID, "a7"], 2],
  ])("%i actions, page %i", (n, page, expected, pages) => {
    const p = pageSlices(ids(n), page);
    expect(p.ids).toEqual(expected);
    expect(p.pages).toBe(pages);
  });

  it("wraps from the last page to the first", () => {
    expect(nextPage(0, 3)).toBe(1);
    expect(nextPage(2, 3)).toBe(0);
    expect(nextPage(0, 1)).toBe(0);
  });
});

describe("slice geometry", () => {
  it("gives one or two actions a third of the ring each", () => {
    expect(sliceSpan(1)).toBe(120);
    expect(sliceSpan(2)).toBe(120);
    expect(sliceSpan(7)).toBeCloseTo(51.43, 2);
  });

  it("keeps every point of a slice inside its ring band and its wedge, 13 px off the edges", () => {
    for (const count of [1, 3, 7]) {
      for (let k = 0; k < count; k++) {
        const d = radialSlicePath(k, count);
        expect(d).toMatch(/^M [\d.-]+ [\d.-]+ L/);
        // Every coordinate pair after M, L, Q and the arcs' end points.
        const nums = d.replace(/A [\d.]+ [\d.]+ 0 [01] [01]/g, "").match(/-?\d+\.\d\d/g)!.map(Number);
        const span = sliceSpan(count);
        const mid = (k * span * Math.PI) / 180;
        for (let i = 0; i < nums.length; i += 2) {
          const x = nums[i] - 160, y = 160 - nums[i + 1];
          const r = Math.hypot(x, y);
          expect(r).toBeGreaterThanOrEqual(62 - 0.01);
          expect(r).toBeLessThanOrEqual(150 + 0.01);
          // Distance to each edge ray, measured across the wedge.
          for (const edge of [mid - (span * Math.PI) / 360, mid + (span * Math.PI) / 360]) {
            const across = Math.abs(x * Math.cos(edge) - y * Math.sin(edge));
            expect(across).toBeGreaterThanOrEqual(13 - 0.02);
          }
        }
      }
    }
  });

  it("writes coordinates with two decimals", () => {
    expect(radialSlicePath(0, 3).match(/\d+\.\d+/g)!.every((n) => /\.\d\d$/.test(n))).toBe(true);
  });
});

describe("palettes and fills", () => {
  const p = RADIAL_PALETTES.light;
  it("falls back to light for an unknown theme", () => {
    expect(radialPalette("dark")).toBe(RADIAL_PALETTES.dark);
    expect(radialPalette("sepia")).toBe(p);
  });
  it.each([
    ["armed wins", "trash", "danger", false, true, p.fill.armed],
    ["idle face", "zip", "accent", false, false, null],
    ["accent hover", "zip", "accent", true, false, p.fill.accent],
    ["danger hover", "trash", "danger", true, false, p.fill.danger],
    ["neutral hover", "copy", "neutral", true, false, p.fill.neutral],
    ["paging slice", RADIAL_MORE_ID, undefined, true, false, p.fill.neutral],
  ] as const)("%s", (_, id, tone, hovered, armed, fill) => {
    expect(sliceFill(p, id, tone, hovered, armed)).toBe(fill);
  });
});

describe("centre text", () => {
  const t = (key: string, vars?: Record<string, string | number>) => translate("en", key, vars);
  const actions: RingAction[] = [
    { id: "img_png", label: " PNG ", tone: "accent" },
    { id: "img_shrink", label: "Shrink", tone: "accent" },
    { id: "trash", label: "Trash", tone: "danger" },
  ];
  const base: CentreInput = {
    hoverId: null,
    armedId: null,
    actions,
    status: {},
    message: null,
    summary: { title: "photo.png", subtitle: "PNG · 2 KB" },
    page: 0,
    pages: 1,
  };
  it.each([
    ["cancel disc", { hoverId: RADIAL_CANCEL_ID }, { title: "Cancel", ink: "danger", dangerDisc: true }],
    ["paging slice", { hoverId: RADIAL_MORE_ID, pages: 2 }, { title: "More", subtitle: "Page 1/2" }],
    ["paging slice, last page", { hoverId: RADIAL_MORE_ID, page: 1, pages: 2 }, { title: "Back", subtitle: "Page 2/2" }],
    ["conversion hint above", { hoverId: "img_png" }, { title: "PNG", subtitle: "Convert to", above: true }],
    ["no hint for shrinking", { hoverId: "img_shrink" }, { key: "hover-img_shrink", title: "Shrink" }],
    ["armed beats the hover", { hoverId: RADIAL_CANCEL_ID, armedId: "trash" }, { title: "Trash", ink: "danger", subtitle: "Click again to confirm" }],
    ["message, error ink", { message: "Failed", status: { zip: "error" } }, { title: "Failed", ink: "danger" }],
    ["message, ok ink", { message: "Done", status: { zip: "done" } }, { title: "Done", ink: "ok" }],
    ["selection summary", {}, { title: "photo.png", subtitle: "PNG · 2 KB" }],
    ["selection summary, paged", { page: 1, pages: 3 }, { subtitle: "PNG · 2 KB · 2/3" }],
  ] as const)("%s", (_, over, expected) => {
    expect(centreText({ ...base, ...over } as CentreInput, t)).toMatchObject(expected);
  });

  it("gives shrinking no conversion hint", () => {
    expect(centreText({ ...base, hoverId: "img_shrink" }, t).subtitle).toBeUndefined();
  });

  it("uses the large size up to nine characters", () => {
    expect(centreFontSize("Extract!!")).toBe(20);
    expect(centreFontSize("Properties")).toBe(12);
  });
});
