// WebKit keeps a Web Animation alive for as long as it has a timeline, since
// a script could play it again: even once cancelled, with its target (and
// through it the target's whole subtree, long removed from the page). The
// motion library runs its opacity, filter and transform animations this way
// and cancels each when it is done, keeping its timeline, so every view that
// opened and closed left a dozen or more of them, with its old elements,
// behind for good. An animation that is cancelled is let go of its timeline
// here, which lets it and its target be collected; nothing of ours plays a
// cancelled animation again (the library starts a new one each time).

type Animate = (this: Element, keyframes: Keyframe[] | PropertyIndexedKeyframes | null, options?: number | KeyframeAnimationOptions) => Animation;

const released = new WeakSet<object>(); // the prototypes already wrapped

/** Wraps `Element.prototype.animate` (or a stand-in's) once so that each animation it starts drops its timeline when cancelled. */
export function releaseCancelledAnimations(proto: { animate?: Animate } = Element.prototype): void {
  const animate = proto.animate;
  if (!animate || released.has(proto)) return;
  released.add(proto);
  proto.animate = function (this: Element, keyframes, options) {
    const animation = animate.call(this, keyframes, options);
    animation.addEventListener("cancel", () => {
      // Only while it is still idle: a play() after the cancel keeps it.
      if (animation.playState === "idle") animation.timeline = null;
    });
    return animation;
  };
}
