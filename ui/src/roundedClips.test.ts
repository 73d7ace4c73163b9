import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { pageSources } from "./testing/sourceFiles";

// WebKit keeps the whole removed tree of an element that clips to rounded
// corners as a scroll container (overflow hidden with a border radius, a
// positioned element painted inside it), and of a clip path made of a
// rounded rect: a view that closes stays in memory. Rounded clips are
// `overflow: clip`, which is not a scroll container, and clip paths are paths.
const SRC = __dirname;

const files = () =>
  pageSources(SRC, { tests: false }).map((file) => ({ file: path.relative(SRC, file), text: readFileSync(file, "utf8") }));

// The innermost `{ … }` around index: the style object a property sits in.
function enclosingObject(text: string, index: number): string {
  let open = index;
  for (let depth = 0; open > 0; open--) {
    if (text[open] === "}") depth++;
    else if (text[open] === "{" && depth-- === 0) break;
  }
  let close = index;
  for (let depth = 0; close < text.length; close++) {
    if (text[close] === "{") depth++;
    else if (text[close] === "}" && depth-- === 0) break;
  }
  return text.slice(open, close + 1);
}

describe("rounded clips", () => {
  it("are not scroll containers", () => {
    const found: string[] = [];
    let clips = 0;
    for (const { file, text } of files()) {
      clips += text.split('overflow: "clip"').length - 1;
      for (const m of text.matchAll(/overflow: "hidden"/g))
        if (/\bborderRadius\b/.test(enclosingObject(text, m.index))) found.push(`${file}: ${enclosingObject(text, m.index)}`);
      for (const m of text.matchAll(/className="([^"]*)"/g))
        if (/\boverflow-hidden\b/.test(m[1]) && /\brounded\b/.test(m[1])) found.push(`${file}: ${m[0]}`);
    }
    expect(clips).toBeGreaterThan(0);
    expect(found).toEqual([]);
  });

  it("are drawn by clip paths made of paths, not of rounded rects", () => {
    const paths = files().flatMap(({ file, text }) => [...text.matchAll(/<clipPath\b[\s\S]*?<\/clipPath>/g)].map((m) => ({ file, clip: m[0] })));
    expect(paths.length).toBeGreaterThan(0);
    expect(paths.filter((p) => /<rect\b[^>]*\brx=/.test(p.clip))).toEqual([]);
  });
});
