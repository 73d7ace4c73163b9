import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell } from "./fakeShell";
import { useBackendEvent } from "./useBackendEvent";

const LISTEN = "plugin:event|listen";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("useBackendEvent", () => {
  it("calls the latest handler while mounted", async () => {
    const shell = installFakeShell({ lenient: true });
    const seen: string[] = [];
    const { rerender, unmount } = renderHook(({ tag }) => useBackendEvent<number>("tick", (n) => seen.push(`${tag}${n}`)), {
      initialProps: { tag: "a" },
    });
    await waitFor(() => expect(shell.subscriptions()).toContain("tick"));
    act(() => void shell.emit("tick", 1));
    await waitFor(() => expect(seen).toEqual(["a1"]));
    rerender({ tag: "b" });
    act(() => void shell.emit("tick", 2));
    await waitFor(() => expect(seen).toEqual(["a1", "b2"]));
    unmount();
    await waitFor(() => expect(shell.subscriptions()).not.toContain("tick"));
  });

  it("ends a subscription that arrives after unmount", async () => {
    const shell = installFakeShell({ lenient: true, hold: [LISTEN] });
    const handler = vi.fn();
    const { unmount } = renderHook(() => useBackendEvent("late", handler));
    await act(() => shell.idle());
    unmount();
    shell.release(LISTEN);
    await act(() => shell.idle());
    expect(shell.subscriptions()).not.toContain("late");
    expect(shell.emit("late", 1)).toBe(false);
    expect(handler).not.toHaveBeenCalled();
  });

  it("logs a failed listen with its text, or not at all with null", async () => {
    const shell = installFakeShell({ lenient: true, failures: { [LISTEN]: "denied" } });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    renderHook(() => useBackendEvent("a", () => {}));
    renderHook(() => useBackendEvent("b", () => {}, "Media event listener failed:"));
    renderHook(() => useBackendEvent("c", () => {}, null));
    await act(() => shell.idle());
    expect(log.mock.calls).toEqual([
      ["a listener failed:", "denied"],
      ["Media event listener failed:", "denied"],
    ]);
  });
});
