import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { pageSources } from "./testing/sourceFiles";

// SVG text asks for geometric precision: otherwise WebKit lays it out in a
// font made for its on-screen scale, so text inside a surface that springs
// open gets a new font (and glyph caches) at each step, kept long after.
const SRC = __dirname;
const SVG_TEXT = /<text\b[^>]*>/g;

describe("SVG text", () => {
  it("is drawn from its own font, not one scaled to the screen", () => {
    const texts = pageSources(SRC, { tests: false }).flatMap((file) =>
      [...readFileSync(file, "utf8").matchAll(SVG_TEXT)].map((m) => ({ file: path.relative(SRC, file), tag: m[0] })),
    );
    expect(texts.length).toBeGreaterThan(0);
    expect(texts.filter((t) => !/text-?rendering="geometricPrecision"/i.test(t.tag))).toEqual([]);
  });
});
