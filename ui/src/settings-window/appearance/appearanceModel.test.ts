import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, translate, type Settings } from "../../settings";
import { formatOffset, formatPillTop, isAtDefault, previewGeometry, resetPatch } from "./appearanceModel";

describe("previewGeometry", () => {
  it.each([
    // style, shoulder, dw, dh, dtop, mode -> width, height, top, radius, shoulder
    ["pill", 14, 0, 0, 0, "compact", 108, 32, 10, 16, 0],
    ["pill", 14, 60, 0, 0, "compact", 138, 32, 10, 16, 0],
    ["pill", 14, 0, 0, -30, "compact", 108, 32, 0, 16, 0],
    ["pill", 14, 0, 0, 60, "compact", 108, 32, 34, 16, 0],
    ["pill", 14, -30, -8, 0, "mini", 69, 22, 10, 11, 0],
    ["notch", 14, 0, 20, 60, "compact", 108, 42, 0, 16, 11],
    ["notch", 24, 0, 0, 0, "mini", 84, 26, 0, 13, 19],
    ["tab", 14, 0, 0, 0, "compact", 108, 32, 0, 10, 6],
    ["tab", 14, -200, -200, 0, "compact", 40, 16, 0, 8, 6],
  ] as const)("%s shoulder %d dw %d dh %d top %d %s", (style, shoulder, dw, dh, dtop, mode, width, height, top, radius, sh) => {
    const g = previewGeometry(style, shoulder, dw, dh, dtop, mode);
    expect(g).toMatchObject({ width, height, top, radius, shoulder: sh, flatTop: style !== "pill" });
  });
});

describe("offset labels", () => {
  const t = (key: string) => translate("id", key);
  it.each([
    [0, "Bawaan"],
    [5, "+5 px"],
    [-8, "-8 px"],
    [60, "+60 px"],
  ])("formatOffset(%d) = %s", (v, text) => expect(formatOffset(v, t)).toBe(text));

  it("shows the English default through the translation", () => {
    expect(formatOffset(0, (k) => translate("en", k))).toBe(translate("en", "offset.default"));
  });

  it.each([
    [-6, "0 px"],
    [-20, "0 px"],
    [0, "6 px"],
    [10, "16 px"],
  ])("the pill's distance at %d reads %s", (v, text) => expect(formatPillTop(v)).toBe(text));
});

describe("style reset", () => {
  it.each([
    ["pill", { pillCompactWidth: 0, pillCompactHeight: 0, pillMiniWidth: 0, pillMiniHeight: 0, pillTop: 0 }],
    ["notch", { notchCompactWidth: 0, notchCompactHeight: 0, notchMiniWidth: 0, notchMiniHeight: 0, shoulder: 14 }],
    ["tab", { tabCompactWidth: 0, tabCompactHeight: 0, tabMiniWidth: 0, tabMiniHeight: 0 }],
  ] as const)("%s writes its four offsets and its own extra", (style, patch) => {
    expect(resetPatch(style)).toEqual(patch);
  });

  const at = (over: Partial<Settings>) => isAtDefault({ ...DEFAULT_SETTINGS, ...over });
  it("is at default only while every key of the style's patch holds its value", () => {
    expect(at({ style: "notch" })).toBe(true);
    expect(at({ style: "notch", shoulder: 15 })).toBe(false);
    expect(at({ style: "notch", notchMiniHeight: -2 })).toBe(false);
    // other styles' keys do not count
    expect(at({ style: "notch", pillTop: 30, tabCompactWidth: 8 })).toBe(true);
    expect(at({ style: "tab", shoulder: 20 })).toBe(true);
    expect(at({ style: "pill", pillTop: 1 })).toBe(false);
  });
});
