// The sky's moon sprites in a real canvas for the browser tests: for a phase,
// how much of the disc is lit and on which side of the centre the light sits.
import { moonSprite } from "../../src/widgets/prayer/skyEngine";

export interface MoonReading {
  /** Lit pixels over the disc's area (π × 10²). */
  litShare: number;
  /** Mean x of the lit pixels, from the sprite's centre (negative: left). */
  litCentreX: number;
}

function read(phase: number): MoonReading {
  const sprite = moonSprite(phase);
  const { data, width, height } = sprite.getContext("2d")!.getImageData(0, 0, sprite.width, sprite.height);
  // The faint disc behind the moon has alpha 0.16 (41); lit pixels are opaque.
  let lit = 0;
  let sumX = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (data[(y * width + x) * 4 + 3] > 148) {
        lit++;
        sumX += x + 0.5 - width / 2;
      }
    }
  }
  return { litShare: lit / (Math.PI * 100), litCentreX: lit ? sumX / lit : 0 };
}

const root = document.getElementById("root")!;
(window as unknown as { readMoon: typeof read }).readMoon = read;
// Shows the sprites side by side, for a look at them in a screenshot.
for (const phase of [0, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9]) root.appendChild(moonSprite(phase)).style.margin = "4px";
root.setAttribute("data-moon-ready", "");
