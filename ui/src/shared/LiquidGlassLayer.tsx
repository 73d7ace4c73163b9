import { useEffect, useRef } from "react";
import { FROSTED_THEME_CSS, GLASS_THEME_CSS, LIQUID_GLASS_CSS } from "./glassCss";
import { RefractionLayer, RESIZE_DEBOUNCE_MS } from "./refraction";

const SVG_NS = "http://www.w3.org/2000/svg";
const CSS = LIQUID_GLASS_CSS + GLASS_THEME_CSS + FROSTED_THEME_CSS;

// Mount inside a glass surface's container: injects the glass style sheets
// and, with refract on, gives every `.lg-glass` under the container its
// edge refraction filter, recomputed only after sizes settle.
export function LiquidGlassLayer({ refract = true }: { refract?: boolean }) {
  const marker = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    const root = marker.current?.parentElement;
    if (!refract || !root || typeof ResizeObserver === "undefined") return;

    const svg = document.createElementNS(SVG_NS, "svg");
    svg.setAttribute("width", "0");
    svg.setAttribute("height", "0");
    svg.setAttribute("aria-hidden", "true");
    svg.style.cssText = "position:absolute;width:0;height:0;pointer-events:none";
    const defs = document.createElementNS(SVG_NS, "defs");
    svg.append(defs);
    document.body.append(svg);
    const layer = new RefractionLayer(defs);

    const observed = new Set<HTMLElement>();
    const pending = new Set<HTMLElement>();
    let timer: ReturnType<typeof setTimeout> | null = null;

    const flush = () => {
      timer = null;
      for (const el of pending) if (el.isConnected) layer.apply(el);
      pending.clear();
    };
    const resized = new ResizeObserver((entries) => {
      for (const e of entries) pending.add(e.target as HTMLElement);
      if (timer === null) timer = setTimeout(flush, RESIZE_DEBOUNCE_MS);
    });
    const scan = () => {
      for (const el of observed) {
        if (!el.isConnected) {
          resized.unobserve(el);
          observed.delete(el);
          pending.delete(el);
        }
      }
      root.querySelectorAll<HTMLElement>(".lg-glass").forEach((el) => {
        if (observed.has(el)) return;
        observed.add(el);
        resized.observe(el);
      });
    };
    const mutations = new MutationObserver(scan);
    mutations.observe(root, { childList: true, subtree: true });
    scan();

    return () => {
      if (timer !== null) clearTimeout(timer);
      resized.disconnect();
      mutations.disconnect();
      for (const el of observed) el.style.removeProperty("--lg-refract");
      svg.remove();
    };
  }, [refract]);

  return (
    <>
      <style>{CSS}</style>
      <span ref={marker} hidden aria-hidden="true" />
    </>
  );
}
