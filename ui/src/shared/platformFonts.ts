// The page's sans-serif stack (Tailwind's, `--font-sans`) starts with the
// system fonts of Apple's and Microsoft's systems. On Linux WebKit looks each
// family up in fontconfig, missing or not, the first time a text or box is
// laid out at a new size and weight: 2–3 ms a family, the first frame's among
// them. There those families are left out; the face each text gets is the
// one it got before wherever they are missing, as they are on Linux.
export const SANS_FAMILIES = [
  "-apple-system",
  "BlinkMacSystemFont",
  "Segoe UI",
  "Roboto",
  "Helvetica Neue",
  "Noto Sans",
  "Arial",
  "sans-serif",
  "Apple Color Emoji",
  "Segoe UI Emoji",
  "Segoe UI Symbol",
  "Noto Color Emoji",
] as const;

const APPLE_OR_WINDOWS_ONLY: ReadonlySet<string> = new Set([
  "-apple-system",
  "BlinkMacSystemFont",
  "Segoe UI",
  "Helvetica Neue",
  "Apple Color Emoji",
  "Segoe UI Emoji",
  "Segoe UI Symbol",
]);

// Named families quoted; the generic one as it is.
const cssFamily = (family: string) => (family === "sans-serif" ? family : `"${family}"`);

/** The stack for a page under this user agent: null where the page's own stays. */
export function sansStackFor(userAgent: string): string | null {
  if (!/\bLinux\b/.test(userAgent) || /\bAndroid\b/.test(userAgent)) return null;
  return SANS_FAMILIES.filter((f) => !APPLE_OR_WINDOWS_ONLY.has(f))
    .map(cssFamily)
    .join(", ");
}

/** Sets the platform's stack on the document, before its first layout. */
export function applyPlatformFonts(root: HTMLElement = document.documentElement, userAgent = navigator.userAgent): void {
  const stack = sansStackFor(userAgent);
  if (stack) root.style.setProperty("--font-sans", stack);
}
