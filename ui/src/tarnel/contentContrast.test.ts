// The content colours that the views draw in their faintest or on their
// lightest fills, held against what they are drawn on: texts 4.5:1, glyphs 3:1.
import { describe, expect, it } from "vitest";
import { ARMED_TEXT_COLOUR, TONE_COLOURS } from "../files/views";
import { SLIDER_ACCENTS } from "../status/views";
import { MENU_TILE_TONES } from "../widgets";
import { CALENDAR_ACCENT, CALENDAR_PALE, CALENDAR_TODAY_FILL, HOLIDAY_COLOURS } from "../widgets/calendar";

type Rgb = [number, number, number];
const channel = (v: number) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
const luminance = ([r, g, b]: Rgb) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
const contrast = (a: Rgb, b: Rgb) => {
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
};
// "#RRGGBB", or "rgba(r, g, b, a)" laid over `under`.
function colour(css: string, under: Rgb = [0, 0, 0]): Rgb {
  const hex = css.match(/#([0-9a-f]{6})/i);
  if (hex) return [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16)) as Rgb;
  const [r, g, b, a] = css.match(/[\d.]+/g)!.map(Number);
  return [r, g, b].map((c, i) => c * a + under[i] * (1 - a)) as Rgb;
}

// The glass look's near-black, and the frosted look's sheen at its brightest
// behind the calendar.
const GLASS: Rgb = [5, 5, 6];
const FROSTED: Rgb = [45, 45, 47];
// A lit tile's light grey where a glyph ends (three quarters down its
// gradient from white at 97 % to 84 %, over the glass's near-black).
const LIT = colour("rgba(255, 255, 255, 0.871)", GLASS);
const WHITE: Rgb = [255, 255, 255];

describe("content colours reach the floor", () => {
  it.each<[string, string, Rgb, number]>([
    ["calendar's pale text on glass", CALENDAR_PALE, GLASS, 4.5],
    ["calendar's pale text on frosted", CALENDAR_PALE, FROSTED, 4.5],
    ["a day off on frosted", HOLIDAY_COLOURS.libur, FROSTED, 4.5],
    ["the month's name on frosted, at the sheen's top", CALENDAR_ACCENT, [48, 48, 50], 4.5],
    ["today's number on its circle", "#ffffff", colour(CALENDAR_TODAY_FILL), 4.5],
    ...Object.entries(MENU_TILE_TONES).map(([tone, c]): [string, string, Rgb, number] => [`lit menu tile, ${tone}`, c, LIT, 3]),
    ...Object.entries(TONE_COLOURS).map(([tone, c]): [string, string, Rgb, number] => [`lit file tile, ${tone}`, c.lit, LIT, 3]),
    ["the file panel's armed question on its lit tile", ARMED_TEXT_COLOUR, LIT, 4.5],
    ...Object.entries(SLIDER_ACCENTS).map(([name, c]): [string, string, Rgb, number] => [`${name} slider's glyph under the fill`, c, WHITE, 3]),
  ])("%s", (_, fg, bg, floor) => {
    expect(contrast(colour(fg, bg), bg)).toBeGreaterThanOrEqual(floor);
  });
});
