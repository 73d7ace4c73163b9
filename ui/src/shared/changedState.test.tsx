// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { useChangedState } from "./changedState";

afterEach(cleanup);

type Setter = (next: number | ((n: number) => number)) => void;

// Mounts a component whose first hook is `hook`; gives its setter, its
// renders, and the updates React holds on that hook's queue (read off the
// element's fiber: what a page open all day would keep).
function mount(hook: (initial: number) => [number, Setter]) {
  const seen = { set: null as Setter | null, renders: 0 };
  function Probe() {
    const [n, set] = hook(0);
    seen.set = set;
    seen.renders++;
    return <span data-probe>{n}</span>;
  }
  const { container } = render(<Probe />);
  const span = container.querySelector("[data-probe]")!;
  const fiberKey = Object.keys(span).find((k) => k.startsWith("__reactFiber$"))!;
  const pending = () => {
    const fiber = (span as unknown as Record<string, { return: { memoizedState: { queue: { pending: { next: unknown } | null } } } }>)[fiberKey].return;
    const last = fiber.memoizedState.queue.pending;
    let count = 0;
    for (let u = last; u && (count === 0 || u !== last); u = u.next as typeof last) count++;
    return count;
  };
  return { seen, text: () => span.textContent, pending };
}

describe("useChangedState", () => {
  it("keeps nothing for a value set again, where useState keeps every one", () => {
    const plain = mount((i) => useState(i) as [number, Setter]);
    act(() => {
      for (let i = 0; i < 50; i++) plain.seen.set!((n) => n);
    });
    expect(plain.pending()).toBe(50);
    cleanup();

    const changed = mount(useChangedState);
    act(() => {
      for (let i = 0; i < 50; i++) {
        changed.seen.set!((n) => n);
        changed.seen.set!(0);
      }
    });
    expect(changed.pending()).toBe(0);
    expect(changed.seen.renders).toBe(1);
  });

  it("applies each change against the last value set, and renders it", () => {
    const { seen, text } = mount(useChangedState);
    act(() => {
      seen.set!((n) => n + 1);
      seen.set!((n) => n + 1);
    });
    expect(text()).toBe("2");
    act(() => seen.set!(2));
    expect(seen.renders).toBe(2);
    act(() => seen.set!(7));
    expect(text()).toBe("7");
  });
});
