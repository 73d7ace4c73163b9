// WebKit keeps a Web Animation alive for as long as it has a timeline, since
// a script could play it again: even once cancelled, with its target (and
// through it the target's whole subtree, long removed from the page). The
// motion library runs its opacity, filter and transform animations this way
// and cancels each when it is done, keeping its timeline, so every view that
// opened and closed left a dozen or more of them, with its old elements,
// behind for good. An animation that is cancelled is let go of its timeline
// here, which lets it and its target be collected; nothing of ours plays a
// cancelled animation again (the library starts a new one each time).
//
// The library starts animations both ways the page can: `element.animate()`
// (opacity, filters) and `new Animation(new KeyframeEffect(…))` (transforms,
// started by setting their start time), so both are wrapped.

type Animate = (this: Element, keyframes: Keyframe[] | PropertyIndexedKeyframes | null, options?: number | KeyframeAnimationOptions) => Animation;
type AnimationClass = new (...args: never[]) => Animation;
type Scope = { Element?: { prototype: { animate?: Animate } }; Animation?: AnimationClass };

const released = new WeakSet<object>(); // the prototypes and classes already wrapped

function releaseOnCancel(animation: Animation): void {
  animation.addEventListener("cancel", () => {
    // Only while it is still idle: a play() after the cancel keeps it.
    if (animation.playState === "idle") animation.timeline = null;
  });
}

/** Makes every animation the scope (the page's window, or a stand-in) starts drop its timeline when cancelled; wraps each entry point once. */
export function releaseCancelledAnimations(scope: Scope = globalThis as unknown as Scope): void {
  const proto = scope.Element?.prototype;
  const animate = proto?.animate;
  if (proto && animate && !released.has(proto)) {
    released.add(proto);
    proto.animate = function (this: Element, keyframes, options) {
      const animation = animate.call(this, keyframes, options);
      releaseOnCancel(animation);
      return animation;
    };
  }
  const Native = scope.Animation;
  if (Native && !released.has(Native)) {
    // The engine's class behind a construct trap, not a subclass: `prototype`
    // stays the engine's own, so every animation is `instanceof Animation`,
    // those `element.animate()` returns as much as those constructed here.
    const Releasing = new Proxy(Native, {
      construct(target, args, newTarget) {
        const animation = Reflect.construct(target, args, newTarget) as Animation;
        releaseOnCancel(animation);
        return animation;
      },
    });
    released.add(Releasing);
    scope.Animation = Releasing;
  }
}

// Even let go of, a Web Animation leaves the engine something, so the motion
// library's animations run on the page's own frames, which also costs less
// CPU (docs/engine-notes.md, "Animations on the page's own frames"). The
// library makes Web Animations only where `animate` is an own member of
// `Element.prototype` (its check); it moves down to the two kinds of element,
// where `element.animate()` still finds it, and what is started that way is
// still let go of above.
type Prototype = { animate?: Animate };
type ElementKinds = { Element?: { prototype: Prototype }; HTMLElement?: { prototype: Prototype }; SVGElement?: { prototype: Prototype } };

/** Has the motion library run its animations on the page's own frames; `element.animate()` keeps working. */
export function animateOnPageFrames(scope: ElementKinds = globalThis as unknown as ElementKinds): void {
  const proto = scope.Element?.prototype;
  if (!proto || !Object.prototype.hasOwnProperty.call(proto, "animate")) return;
  const animate = proto.animate;
  delete proto.animate;
  for (const kind of [scope.HTMLElement, scope.SVGElement])
    if (kind && !Object.prototype.hasOwnProperty.call(kind.prototype, "animate")) kind.prototype.animate = animate;
}
