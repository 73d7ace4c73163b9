import { afterEach, describe, expect, it } from "vitest";
import { supportsWaapi } from "framer-motion";
import { animateOnPageFrames, releaseCancelledAnimations } from "./animationRelease";

// A stand-in for the engine's animations: an event target with a play state
// and a timeline, cancelled and played the way the engine does it.
class FakeAnimation extends EventTarget {
  playState: AnimationPlayState = "running";
  timeline: object | null = { name: "document" };
  constructor(readonly effect: unknown = null) {
    super();
  }
  cancel() {
    this.playState = "idle";
    this.dispatchEvent(new Event("cancel"));
  }
}

// A page with both ways of starting an animation: `element.animate()` and
// `new Animation(effect)`.
function page() {
  const started: FakeAnimation[] = [];
  const scope = {
    Element: { prototype: { animate: () => started[started.push(new FakeAnimation()) - 1] as unknown as Animation } },
    Animation: FakeAnimation as unknown as new () => Animation,
  };
  releaseCancelledAnimations(scope as never);
  return {
    animate: () => (scope.Element.prototype.animate as () => FakeAnimation)(),
    construct: (effect?: unknown) => new (scope.Animation as unknown as new (e?: unknown) => FakeAnimation)(effect),
    started,
    scope,
  };
}

describe("releaseCancelledAnimations", () => {
  it.each(["animate", "construct"] as const)("lets an animation made by %s go of its timeline once cancelled, and keeps a running or finished one's", (how) => {
    const p = page();
    const cancelled = p[how]();
    const running = p[how]();
    const finished = p[how]();
    finished.playState = "finished";
    cancelled.cancel();
    expect(cancelled.timeline).toBeNull();
    expect(running.timeline).not.toBeNull();
    expect(finished.timeline).not.toBeNull();
  });

  it("keeps the timeline of one played again before its cancel event came", () => {
    const a = page().construct();
    a.playState = "running"; // played again: the engine delivers the cancel event later
    a.dispatchEvent(new Event("cancel"));
    expect(a.timeline).not.toBeNull();
  });

  it("leaves a constructed animation what the engine's class gives it", () => {
    const effect = { target: "div" };
    const a = page().construct(effect);
    expect(a).toBeInstanceOf(FakeAnimation);
    expect(a.effect).toBe(effect);
  });

  it("keeps every animation an instance of the page's Animation, however it was started", () => {
    const p = page();
    expect(p.animate()).toBeInstanceOf(p.scope.Animation);
    expect(p.construct()).toBeInstanceOf(p.scope.Animation);
    // a class of the page's own, derived from the wrapped one, still constructs and releases
    const Derived = class extends (p.scope.Animation as unknown as typeof FakeAnimation) {};
    const d = new Derived();
    expect(d).toBeInstanceOf(Derived);
    d.cancel();
    expect(d.timeline).toBeNull();
  });

  it("wraps each entry point once", () => {
    const p = page();
    const { animate } = p.scope.Element.prototype;
    const Wrapped = p.scope.Animation;
    releaseCancelledAnimations(p.scope as never);
    expect(p.scope.Element.prototype.animate).toBe(animate);
    expect(p.scope.Animation).toBe(Wrapped);
    p.animate().cancel();
    expect(p.started).toHaveLength(1);
  });
});

describe("animateOnPageFrames", () => {
  const kinds = [Element, HTMLElement, SVGElement] as { prototype: { animate?: unknown } }[];
  const before = kinds.map((k) => Object.getOwnPropertyDescriptor(k.prototype, "animate"));
  afterEach(() =>
    kinds.forEach((k, i) => {
      delete k.prototype.animate;
      if (before[i]) Object.defineProperty(k.prototype, "animate", before[i]!);
    }),
  );

  it("turns the motion library off Web Animations while every element can still animate", () => {
    const animate = () => null;
    Element.prototype.animate = animate as never;
    expect(supportsWaapi()).toBe(true);
    animateOnPageFrames();
    animateOnPageFrames(); // a second call changes nothing
    expect(supportsWaapi()).toBe(false);
    expect(document.createElement("div").animate).toBe(animate);
    expect(document.createElementNS("http://www.w3.org/2000/svg", "circle").animate).toBe(animate);
  });

  it("leaves a page without Web Animations as it is", () => {
    delete (Element.prototype as { animate?: unknown }).animate;
    animateOnPageFrames();
    expect(document.createElement("div").animate).toBeUndefined();
  });
});
