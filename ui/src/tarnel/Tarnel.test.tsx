import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { TarnelRoot } from "./TarnelRoot";

function mount(settings: Record<string, unknown> = {}): FakeShell {
  const shell = installFakeShell({ settings, lenient: true });
  render(<TarnelRoot />);
  return shell;
}

const heights = (s: FakeShell) => s.callsOf("tarnel_set_height").map((a) => a.height);
const reserves = (s: FakeShell) => s.callsOf("tarnel_set_reserve").map((a) => a.height);
const shapeOf = () => document.querySelector<HTMLElement>("[data-tarnel-content]")!;

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("Tarnel frame and the native side", () => {
  it("reports height and reserve for the pill once settings arrive", async () => {
    const shell = mount({ pillTop: 10 });
    // the defaults first, at once on mount
    expect(heights(shell)[0]).toBe(63);
    expect(reserves(shell)[0]).toBe(50);
    await waitFor(() => expect(heights(shell).at(-1)).toBe(73));
    expect(reserves(shell).at(-1)).toBe(60);
  });

  it("keeps room for the larger height offset of a notch", async () => {
    const shell = mount({ style: "notch", notchCompactHeight: -8, notchMiniHeight: 20 });
    await waitFor(() => expect(reserves(shell).at(-1)).toBe(56));
    // growing is sent at once
    expect(heights(shell).at(-1)).toBe(83);
  });

  it("sends the content's rectangle when it changes, once", async () => {
    const box = { left: 236, top: 6, width: 60, height: 30 };
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return (this.dataset.tarnelContent !== undefined ? { ...box, right: 0, bottom: 0, x: 0, y: 0 } : new DOMRect()) as DOMRect;
    });
    const shell = mount();
    await waitFor(() => expect(shell.callsOf("tarnel_set_hit_rects").at(-1)).toEqual({ rects: [[234, 4, 64, 34]] }));
    const sent = shell.callsOf("tarnel_set_hit_rects").length;
    await new Promise((r) => setTimeout(r, 100));
    expect(shell.callsOf("tarnel_set_hit_rects")).toHaveLength(sent);
  });

  it("grows from mini to compact with media and back when behind", async () => {
    const shell = mount();
    await waitFor(() => expect(shell.subscriptions()).toContain("spotify-status-update"));
    expect(shapeOf().style.width).toBe("60px");
    act(() => {
      shell.emit("spotify-status-update", { title: "Song", artist: "A", is_playing: true, album_art: "" });
    });
    await waitFor(() => expect(shapeOf().style.width).toBe("128px"));
    await waitFor(() => expect(shell.subscriptions()).toContain("tarnel-behind"));
    act(() => {
      shell.emit("tarnel-behind", true);
    });
    await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
  });

  it("fades the outline in and thins the glass's see-through part with the backdrop darkness", async () => {
    const shell = mount({ glassDrop: 30 });
    await waitFor(() => expect(shell.subscriptions()).toContain("tarnel-backdrop"));
    const outline = () => document.querySelector<HTMLElement>("[data-tarnel-outline]")!;
    const fill = (name: string) => document.querySelector<HTMLElement>(`[data-fill="${name}"]`)!.style.background;
    expect(outline().style.borderColor).toBe("rgba(150, 152, 160, 0)");
    act(() => {
      shell.emit("tarnel-backdrop", 1);
    });
    await waitFor(() => expect(outline().style.borderColor).toBe("rgba(150, 152, 160, 0.34)"));
    await waitFor(() => expect(fill("glass")).toContain("rgb(5, 5, 6) 30%, rgba(5, 5, 6, 0.1) 61%"));
    act(() => {
      shell.emit("tarnel-backdrop", null);
    });
    await waitFor(() => expect(outline().style.borderColor).toBe("rgba(150, 152, 160, 0)"));
    await waitFor(() => expect(fill("glass")).toContain("rgb(5, 5, 6) 30%, rgba(5, 5, 6, 0.97) 61%"));
  });

  it("a click on the idle shape opens the quick menu at its home size; Escape there closes it", async () => {
    mount();
    await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
    act(() => shapeOf().click());
    await waitFor(() => expect(document.querySelector("[data-menu-home]")).not.toBeNull());
    await waitFor(() => expect(shapeOf().style.width).toBe("384px"));
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
  });

  it("gives the keyboard back once the open frame folds away, not before", async () => {
    const shell = mount();
    const unfocus = () => shell.callsOf("tarnel_unfocus").length;
    await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
    act(() => shapeOf().click());
    await waitFor(() => expect(shapeOf().style.width).toBe("384px"));
    expect(unfocus()).toBe(0);
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
    await waitFor(() => expect(unfocus()).toBe(1));
  });

  it.each([
    ["glass", true],
    ["frosted", true],
    ["black", false],
  ])("asks for the blur behind the open menu in the %s theme: %s", async (theme, blurred) => {
    const shell = mount({ menuTheme: theme });
    const blur = () => shell.callsOf("tarnel_set_blur_behind").map((a) => a.on);
    await act(() => shell.idle());
    expect(blur()).toEqual([false]);
    act(() => shapeOf().click());
    await waitFor(() => expect(document.querySelector("[data-menu-home]")).not.toBeNull());
    await waitFor(() => expect(blur().at(-1)).toBe(blurred));
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
    expect(blur().at(-1)).toBe(false);
  });

  it("keeps the menu shut while it is switched off", async () => {
    const shell = mount({ tarnelMenu: false });
    await act(() => shell.idle()); // the stored settings are in
    act(() => shapeOf().click());
    await new Promise((r) => setTimeout(r, 100));
    expect(document.querySelector("[data-menu-theme]")).toBeNull();
  });

  describe("when the music pauses", () => {
    beforeEach(() => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    const status = (shell: FakeShell, title: string, artist: string, playing: boolean) =>
      act(() => {
        shell.emit("spotify-status-update", { title, artist, is_playing: playing, album_art: "" });
      });

    async function mountPaused(): Promise<FakeShell> {
      const shell = mount();
      await waitFor(() => expect(shell.subscriptions()).toContain("spotify-status-update"));
      status(shell, "Song", "A", false);
      return shell;
    }

    it("shrinks to mini 2 s later", async () => {
      const shell = await mountPaused();
      await waitFor(() => expect(shapeOf().style.width).toBe("128px"));
      act(() => vi.advanceTimersByTime(2000));
      await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
      // playing again brings the compact form back at once
      status(shell, "Song", "A", true);
      await waitFor(() => expect(shapeOf().style.width).toBe("128px"));
    });

    it("stays mini when the paused track changes", async () => {
      const shell = await mountPaused();
      act(() => vi.advanceTimersByTime(2000));
      await waitFor(() => expect(shapeOf().style.width).toBe("60px"));
      // another title, still paused: no jump to the compact form and back
      status(shell, "Other", "B", false);
      await new Promise((r) => setTimeout(r, 400));
      expect(shapeOf().style.width).toBe("60px");
    });
  });
});
