import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { SANS_FAMILIES, applyPlatformFonts, sansStackFor } from "./platformFonts";

const families = (stack: string) => stack.split(",").map((f) => f.trim().replace(/^['"]|['"]$/g, ""));

describe("the sans-serif stack by platform", () => {
  it("is Tailwind's own stack, so that the other platforms keep the page's", () => {
    const theme = readFileSync(createRequire(import.meta.url).resolve("tailwindcss/theme.css"), "utf8");
    const own = /--font-sans:\s*([^;]+);/.exec(theme)![1];
    expect(families(own)).toEqual([...SANS_FAMILIES]);
  });

  it.each([
    ["WebKitGTK on Linux", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", true],
    ["Edge's web view on Windows", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0", false],
    ["Safari on a Mac", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15", false],
    ["Android", "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Mobile Safari/537.36", false],
  ])("under %s: trimmed %s", (_, userAgent, trimmed) => {
    const stack = sansStackFor(userAgent);
    if (!trimmed) return expect(stack).toBeNull();
    // the families found on Linux, in their order, and nothing of Apple's or Microsoft's
    expect(families(stack!)).toEqual(["Roboto", "Noto Sans", "Arial", "sans-serif", "Noto Color Emoji"]);
  });

  it("sets the variable the page's font reads, quoted where a family needs it", () => {
    const root = document.createElement("html");
    applyPlatformFonts(root, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15");
    expect(root.style.getPropertyValue("--font-sans")).toBe('"Roboto", "Noto Sans", "Arial", sans-serif, "Noto Color Emoji"');
    const other = document.createElement("html");
    applyPlatformFonts(other, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    expect(other.style.getPropertyValue("--font-sans")).toBe("");
  });
});
