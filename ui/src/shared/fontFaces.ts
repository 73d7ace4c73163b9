// The engine looks a font up the first time a text is laid out at a size
// and weight it has not seen, trying each family of the page's font stack in
// turn: where the first families are missing (the Apple and Windows system
// fonts on Linux) that is 20-35 ms a size and weight, here some 200 ms for
// the quick menu's first open. So the faces a view will need are looked up
// once after the window's first frame, while the page is idle: each is one
// invisible text laid out and taken away at once. What stays is the engine's
// font cache, which the first open would have filled anyway.
import { useEffect } from "react";

export interface TextFace {
  size: number; // px
  weight: number;
  tabular?: boolean; // tabular figures: a face of its own
  svg?: boolean; // SVG text at geometric precision: a face of its own
}

// Faces looked up in one slice at most: each takes 20-35 ms. A slice is an
// idle callback where the engine has them, else a task of its own, so that
// input waits behind one lookup at most.
const PER_SLICE = 1;

const SVG_NS = "http://www.w3.org/2000/svg";

function lookUp(face: TextFace): void {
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

// Looks `faces` up one slice at a time from the page's first frame
// (two animation frames after mounting: the second starts once the first was
// painted); stops when the page goes away.
export function useFacesLookedUp(faces: readonly TextFace[]): void {
  useEffect(() => {
    const left = [...faces];
    let frame = 0;
    let handle = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const slice = () => {
      for (let i = 0; i < PER_SLICE && left.length > 0; i++) lookUp(left.shift()!);
      if (left.length > 0) next();
    };
    const next = () => {
      if (typeof requestIdleCallback === "function") handle = requestIdleCallback(slice, { timeout: 1000 });
      else timer = setTimeout(slice, 0);
    };
    frame = requestAnimationFrame(() => (frame = requestAnimationFrame(next)));
    return () => {
      cancelAnimationFrame(frame);
      if (handle && typeof cancelIdleCallback === "function") cancelIdleCallback(handle);
      if (timer !== null) clearTimeout(timer);
    };
  }, [faces]);
}
