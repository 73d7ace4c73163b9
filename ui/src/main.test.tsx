import { afterEach, expect, it, vi } from "vitest";

let arrived: (() => void) | null = null;
vi.mock("./shell", () => ({
  // the root's chunk arrives when the test says so
  loadWindowRoot: () => new Promise((resolve) => (arrived = () => resolve(<b data-root="tarnel" />))),
}));
vi.mock("./shared/animationRelease", () => ({ releaseCancelledAnimations() {}, animateOnPageFrames() {} }));

afterEach(() => document.getElementById("root")?.remove());

it("draws the window's root in the task its chunk arrives in, not a task later", async () => {
  document.body.innerHTML = '<div id="root"></div>';
  await import("./main");
  arrived!();
  // a few microtasks: the chunk's promise settling, never a timer or a message
  for (let i = 0; i < 5; i++) await Promise.resolve();
  expect(document.querySelector("#root [data-root]")?.getAttribute("data-root")).toBe("tarnel");
});
