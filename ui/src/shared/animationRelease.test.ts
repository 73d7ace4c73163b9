import { describe, expect, it } from "vitest";
import { releaseCancelledAnimations } from "./animationRelease";

// A stand-in for the engine's animations: an event target with a play state
// and a timeline, cancelled and played the way the engine does it.
class FakeAnimation extends EventTarget {
  playState: AnimationPlayState = "running";
  timeline: object | null = { name: "document" };
  cancel() {
    this.playState = "idle";
    this.dispatchEvent(new Event("cancel"));
  }
}

function element() {
  const started: FakeAnimation[] = [];
  const proto = { animate: () => started[started.push(new FakeAnimation()) - 1] as unknown as Animation };
  releaseCancelledAnimations(proto as never);
  return { animate: () => (proto.animate as () => FakeAnimation)(), started, proto };
}

describe("releaseCancelledAnimations", () => {
  it("lets a cancelled animation go of its timeline, and keeps a running or finished one's", () => {
    const el = element();
    const cancelled = el.animate();
    const running = el.animate();
    const finished = el.animate();
    finished.playState = "finished";
    cancelled.cancel();
    expect(cancelled.timeline).toBeNull();
    expect(running.timeline).not.toBeNull();
    expect(finished.timeline).not.toBeNull();
  });

  it("keeps the timeline of one played again before its cancel event came", () => {
    const el = element();
    const a = el.animate();
    a.playState = "running"; // played again: the engine delivers the cancel event later
    a.dispatchEvent(new Event("cancel"));
    expect(a.timeline).not.toBeNull();
  });

  it("wraps a prototype once", () => {
    const el = element();
    const wrapped = el.proto.animate;
    releaseCancelledAnimations(el.proto as never);
    expect(el.proto.animate).toBe(wrapped);
    el.animate().cancel();
    expect(el.started).toHaveLength(1);
  });
});
