// The sky's moon sprites in a real canvas for the browser tests: for a phase,
// how much of the disc is lit and on which side of the centre the light sits.
import { moonSprite } from "../../src/widgets/prayer/skyEngine";

export interface MoonReading {
  /** Lit area over the disc's area, both as drawn. */
  litShare: number;
  /** Mean x of the light, from the sprite's centre in px (negative: left). */
  litCentreX: number;
}

const alphas = (c: HTMLCanvasElement) => {
  const { data } = c.getContext("2d")!.getImageData(0, 0, c.width, c.height);
  return Array.from({ length: c.width * c.height }, (_, i) => data[i * 4 + 3] / 255);
};

function read(phase: number): MoonReading {
  // The new moon is the faint disc alone (alpha 0.16 where whole): each
  // pixel's share of the disc, and what lies under the light at any phase.
  const faint = alphas(moonSprite(0));
  const sprite = moonSprite(phase);
  const drawn = alphas(sprite);
  let disc = 0;
  let lit = 0;
  let sumX = 0;
  drawn.forEach((a, i) => {
    disc += faint[i] / 0.16;
    // light painted over the faint disc: a = c + faint (1 - c)
    const c = faint[i] < 1 ? Math.max(0, (a - faint[i]) / (1 - faint[i])) : 0;
    lit += c;
    sumX += c * ((i % sprite.width) + 0.5 - sprite.width / 2);
  });
  return { litShare: lit / disc, litCentreX: lit ? sumX / lit : 0 };
}

const root = document.getElementById("root")!;
(window as unknown as { readMoon: typeof read }).readMoon = read;
// Shows the sprites side by side, for a look at them in a screenshot.
for (const phase of [0, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9]) root.appendChild(moonSprite(phase)).style.margin = "4px";
root.setAttribute("data-moon-ready", "");
