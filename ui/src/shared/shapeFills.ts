// The shape's see-through fills (glass, frosted) as the surroundings
// brighten. Nothing blurs the desktop under the window (and a blur of white
// is white), so over a bright window the white text and icons would sit on
// near-white. The fills thicken with the backdrop's brightness instead: over
// dark surroundings (darkness 1) they are the designed fills exactly, over
// bright ones (darkness 0) they let little more of the window through than a
// dark screen would show.
import { glassGradient } from "./sizes";

// The glass fade's end: designed over dark, and over bright surroundings.
export const GLASS_FLOOR = { dark: 0.1, bright: 0.97 };
// The frosted tint's strength, likewise.
export const FROSTED_TINT = { dark: 0.5, bright: 0.99 };
const FROSTED_RGB = [28, 28, 32];
const FROSTED_SHEEN = "linear-gradient(to bottom, rgba(255, 255, 255, 0.14) 0%, rgba(255, 255, 255, 0.05) 100%)";

export interface ShapeFills {
  glass: string;
  frosted: string;
}

// Three decimals: the fills change only when the backdrop does, and the CSS stays short.
const round = (v: number) => Number(v.toFixed(3));

// The frame follows the backdrop only on a change of 0.01, so its darkness
// may rest that close to an end: there it counts as the end.
const SNAP = 0.01;

// `darkness` as the backdrop sampler reports it: 1 dark surroundings, 0 bright.
export function shapeFills(darkness: number, tilt = 0, drop = 42): ShapeFills {
  const d = Math.min(1, Math.max(0, Number.isFinite(darkness) ? darkness : 0));
  const light = d >= 1 - SNAP ? 0 : d <= SNAP ? 1 : 1 - d;
  const toward = (r: { dark: number; bright: number }) => r.dark + (r.bright - r.dark) * light;
  const glass = glassGradient(tilt, drop, round(toward(GLASS_FLOOR)));
  // The tint's colour darkens as it thickens, so that over a black screen it
  // draws the same grey whatever its strength: only what shows through changes.
  const a = toward(FROSTED_TINT);
  const rgb = FROSTED_RGB.map((c) => round((c * FROSTED_TINT.dark) / a)).join(", ");
  const frosted = `${FROSTED_SHEEN}, rgba(${rgb}, ${round(a)})`;
  return { glass, frosted };
}
