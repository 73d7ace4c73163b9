import { describe, expect, it } from "vitest";
import { FROSTED_THEME_CSS, GLASS_THEME_CSS, LIQUID_GLASS_CSS } from "./glassCss";

const CSS = LIQUID_GLASS_CSS + GLASS_THEME_CSS + FROSTED_THEME_CSS;
// The pointer's glow position, read by the surface's own pseudo-element.
const INHERITED = new Set(["--mx", "--my"]);

describe("glass style sheets", () => {
  it("declares no inherited custom property on a surface but the pointer's", () => {
    const registered = new Set([...CSS.matchAll(/@property (--[\w-]+) \{[^}]*inherits: false;[^}]*\}/g)].map((m) => m[1]));
    const withoutRegistrations = CSS.replace(/@property [^}]*\}/g, "");
    const declared = new Set([...withoutRegistrations.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
    expect(declared.size).toBeGreaterThan(0);
    const inherited = [...declared].filter((name) => !registered.has(name));
    expect(inherited).toEqual([]);
    for (const name of INHERITED) expect(registered.has(name)).toBe(false);
  });

  it("reads every custom property it uses from a declaration or the pointer", () => {
    const declared = new Set([...CSS.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
    const read = [...CSS.matchAll(/var\((--[\w-]+)/g)].map((m) => m[1]);
    expect(read.filter((name) => !declared.has(name) && !INHERITED.has(name) && name !== "--lg-refract")).toEqual([]);
  });
});
