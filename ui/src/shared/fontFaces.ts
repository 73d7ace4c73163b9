// The engine looks a font up the first time a text is laid out at a size
// and weight it has not seen, trying each family of the page's font stack in
// turn: where the first families are missing (the Apple and Windows system
// fonts on Linux) that is 20-35 ms a size and weight, here some 200 ms for
// the quick menu's first open. So the faces a view will need are looked up
// once after the window's first frame (`useStepsAfterFirstFrame`): each is
// one invisible text laid out and taken away at once. What stays is the
// engine's font cache, which the first open would have filled anyway.

export interface TextFace {
  size: number; // px
  weight: number;
  tabular?: boolean; // tabular figures: a face of its own
  svg?: boolean; // SVG text at geometric precision: a face of its own
}

const SVG_NS = "http://www.w3.org/2000/svg";

// Lays out one invisible text in `face` and takes it away at once.
export function lookUpFace(face: TextFace): void {
  const font = `font-size:${face.size}px;font-weight:${face.weight}${face.tabular ? ";font-variant-numeric:tabular-nums" : ""}`;
  const box = document.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.style.cssText = "position:absolute;left:0;top:0;opacity:0;pointer-events:none;white-space:nowrap";
  let text: Element;
  if (face.svg) {
    const svg = document.createElementNS(SVG_NS, "svg");
    text = document.createElementNS(SVG_NS, "text");
    text.setAttribute("text-rendering", "geometricPrecision");
    text.setAttribute("style", font);
    svg.append(text);
    box.append(svg);
  } else {
    text = document.createElement("span");
    text.setAttribute("style", font);
    box.append(text);
  }
  text.textContent = "Aa 09";
  document.body.append(box);
  // laid out (and an SVG text measured, where the document can): the font lookup
  if (face.svg) void (text as SVGTextElement).getComputedTextLength?.();
  else void (text as HTMLElement).offsetWidth;
  box.remove();
}
