import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { fireEvent } from "@testing-library/react";
import { GlassButton } from "./GlassButton";
import { LiquidGlassLayer } from "./LiquidGlassLayer";
import {
  buildDisplacementMap,
  displacementAt,
  displacementPixels,
  filterId,
  MAX_FILTERS,
  RefractionLayer,
} from "./refraction";

function sized(w: number, h: number, radius = "12px"): HTMLElement {
  const el = document.createElement("div");
  el.className = "lg-glass";
  el.style.borderTopLeftRadius = radius;
  Object.defineProperty(el, "offsetWidth", { value: w });
  Object.defineProperty(el, "offsetHeight", { value: h });
  return el;
}

beforeEach(() => {
  const ctx = {
    createImageData: (w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }),
    putImageData: () => {},
  };
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
    () => ctx as unknown as CanvasRenderingContext2D,
  );
  vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockImplementation(() => "data:image/png;base64,AA==");
});
afterEach(() => vi.restoreAllMocks());

describe("displacement map", () => {
  it("names filters by size, radius and pixel ratio", () => {
    expect(filterId(120, 48, 16, 1.5)).toBe("lgr-120-48-16-150");
    expect(filterId(120, 48, 16, 3)).toBe("lgr-120-48-16-200");
  });

  it("pushes inwards within the bevel only", () => {
    const b = 17.28; // 48 x 0.36
    expect(displacementAt(0, 0, 120, 48, 16, b)).toEqual([0, 0]);
    const [lx, ly] = displacementAt(-59, 0, 120, 48, 16, b); // near the left edge
    expect(lx).toBeGreaterThan(0.8);
    expect(ly).toBe(0);
    const [, ty] = displacementAt(0, -23, 120, 48, 16, b); // near the top edge
    expect(ty).toBeGreaterThan(0.8);
    const [cx, cy] = displacementAt(55, 19, 120, 48, 16, b); // inside the lower right corner
    expect(cx).toBeLessThan(0);
    expect(cy).toBeLessThan(0);
    expect(displacementAt(60, 24, 120, 48, 16, b)).toEqual([0, 0]); // cut off by the corner
  });

  it("keeps the latest MAX_FILTERS maps and makes an older one again", () => {
    const made = vi.spyOn(HTMLCanvasElement.prototype, "toDataURL");
    const build = (w: number) => buildDisplacementMap(w, 30, 8);
    for (let i = 0; i <= MAX_FILTERS; i++) build(900 + i);
    expect(made).toHaveBeenCalledTimes(MAX_FILTERS + 1);
    build(900 + MAX_FILTERS); // the latest is kept
    build(901); // kept too, and now the most recently used
    expect(made).toHaveBeenCalledTimes(MAX_FILTERS + 1);
    build(900); // the oldest went when the cache was full
    expect(made).toHaveBeenCalledTimes(MAX_FILTERS + 2);
    build(901); // used just before, so not the one that made room
    expect(made).toHaveBeenCalledTimes(MAX_FILTERS + 2);
  });

  it("encodes neutral pixels as mid grey", () => {
    const { width, height, data } = displacementPixels(40, 20, 10, 1.5);
    expect([width, height]).toEqual([60, 30]);
    const centre = ((15 * width) + 30) * 4;
    expect([...data.slice(centre, centre + 4)]).toEqual([128, 128, 128, 255]);
    expect([...data.slice(0, 4)]).toEqual([128, 128, 128, 255]); // outside the rounded corner
  });
});

describe("refraction layer", () => {
  it("skips small elements, shares filters and stops at the cap", () => {
    const defs = document.createElementNS("http://www.w3.org/2000/svg", "defs");
    const layer = new RefractionLayer(defs);
    const thin = sized(100, 6);
    thin.style.setProperty("--lg-refract", "url(#old)");
    layer.apply(thin);
    expect(thin.style.getPropertyValue("--lg-refract")).toBe("");

    const a = sized(120, 48);
    const b = sized(120, 48);
    layer.apply(a);
    layer.apply(b);
    expect(a.style.getPropertyValue("--lg-refract")).toBe(`url(#${filterId(120, 48, 12)})`);
    expect(b.style.getPropertyValue("--lg-refract")).toBe(a.style.getPropertyValue("--lg-refract"));
    expect(defs.children).toHaveLength(1);
    const filter = defs.children[0];
    expect(filter.children[0].getAttribute("result")).toBe("map");
    expect(filter.children[1].getAttribute("scale")).toBe(String(48 * 0.36 * 0.45 * 2));

    for (let i = 1; i < MAX_FILTERS; i++) layer.apply(sized(120 + i, 48));
    expect(layer.count).toBe(MAX_FILTERS);
    const late = sized(400, 48);
    layer.apply(late);
    expect(late.style.getPropertyValue("--lg-refract")).toBe("");
    expect(defs.children).toHaveLength(MAX_FILTERS);
    const again = sized(121, 48); // an existing size still gets its filter
    layer.apply(again);
    expect(again.style.getPropertyValue("--lg-refract")).not.toBe("");
  });

  it("takes percentages of the smaller side as the radius", () => {
    const defs = document.createElementNS("http://www.w3.org/2000/svg", "defs");
    const round = sized(40, 20, "50%");
    new RefractionLayer(defs).apply(round);
    expect(round.style.getPropertyValue("--lg-refract")).toBe(`url(#${filterId(40, 20, 10)})`);
  });
});

describe("LiquidGlassLayer", () => {
  let observers: { cb: ResizeObserverCallback; els: Element[] }[] = [];
  beforeEach(() => {
    vi.useFakeTimers();
    observers = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        rec: { cb: ResizeObserverCallback; els: Element[] };
        constructor(cb: ResizeObserverCallback) {
          this.rec = { cb, els: [] };
          observers.push(this.rec);
        }
        observe(el: Element) {
          this.rec.els.push(el);
          this.rec.cb([{ target: el } as ResizeObserverEntry], this as unknown as ResizeObserver);
        }
        unobserve() {}
        disconnect() {}
      },
    );
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("refracts glass under its parent after sizes settle and cleans up", () => {
    const tile = sized(90, 40);
    const { container, unmount } = render(
      <div>
        <LiquidGlassLayer />
      </div>,
    );
    expect(container.querySelector("style")?.textContent).toContain(".lg-glass");
    act(() => container.firstElementChild!.append(tile));
    // the mutation observer runs as a microtask
    return Promise.resolve().then(() => {
      expect(tile.style.getPropertyValue("--lg-refract")).toBe("");
      vi.advanceTimersByTime(60);
      expect(tile.style.getPropertyValue("--lg-refract")).toMatch(/^url\(#lgr-90-40-/);
      expect(document.body.querySelectorAll("svg defs filter")).toHaveLength(1);
      unmount();
      expect(tile.style.getPropertyValue("--lg-refract")).toBe("");
      expect(document.body.querySelector("svg defs")).toBeNull();
    });
  });

  it("with refract off only brings the style sheets", () => {
    const { container } = render(
      <div>
        <div className="lg-glass" />
        <LiquidGlassLayer refract={false} />
      </div>,
    );
    expect(container.querySelector("style")).not.toBeNull();
    expect(document.body.querySelector("svg")).toBeNull();
    expect(observers).toHaveLength(0);
  });
});

describe("GlassButton", () => {
  it("is a glass button that moves its glow with the pointer", () => {
    const seen: number[] = [];
    const { getByRole } = render(
      <GlassButton variant="lit" className="x" onPointerMove={(e) => seen.push(e.clientX)}>
        go
      </GlassButton>,
    );
    const button = getByRole("button");
    expect(button.getAttribute("type")).toBe("button");
    expect(button.className).toBe("lg-glass lg-glass-lit x");
    vi.spyOn(button, "getBoundingClientRect").mockReturnValue(new DOMRect(10, 20, 100, 40));
    fireEvent.pointerMove(button, { clientX: 35, clientY: 30 });
    expect(button.style.getPropertyValue("--mx")).toBe("25px");
    expect(button.style.getPropertyValue("--my")).toBe("10px");
    expect(seen).toEqual([35]);
    expect(GlassButton.displayName).toBe("GlassButton");
  });
});
