import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { pageSources } from "./testing/sourceFiles";

// The page's import rule: the bridge, the settings store and the shared look
// sit at the bottom; features build on them only; the tarnel frame and the
// window roots may use anything. Features never import each other: what one
// needs of another, the frame hands it.
const BASE: Record<string, string[]> = {
  bridge: [],
  settings: ["bridge"],
  shared: ["bridge", "settings", "assets"],
  assets: [],
};
const ROOTS = new Set(["tarnel", "shell", "radial", "settings-window", "main.tsx", "main.test.tsx"]);
const FEATURE_MAY_USE = ["bridge", "settings", "shared", "assets"];
// Tests may also use the test helpers.
const TESTS_MAY_USE = ["testing"];

const SRC = __dirname;
const SPECIFIER = /(?:from|import)\s*\(?\s*["'](\.[^"']+)["']/g;

// The top folder (or file) under src that a path lies in.
const topOf = (file: string) => path.relative(SRC, file).split(path.sep)[0];

function breaks(): string[] {
  const found: string[] = [];
  for (const file of pageSources(SRC)) {
    const from = topOf(file);
    if (ROOTS.has(from)) continue;
    const allowed = [...(BASE[from] ?? FEATURE_MAY_USE), ...(/\.test\.tsx?$/.test(file) ? TESTS_MAY_USE : [])];
    for (const [, spec] of readFileSync(file, "utf8").matchAll(SPECIFIER)) {
      const to = topOf(path.resolve(path.dirname(file), spec));
      if (to !== from && !allowed.includes(to)) found.push(`${path.relative(SRC, file)} imports ${spec}`);
    }
  }
  return found;
}

describe("the page's layering", () => {
  it("has no import against the rule", () => {
    expect(breaks()).toEqual([]);
  });
});
