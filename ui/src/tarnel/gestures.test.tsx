// The frame's gestures in jsdom with the fake shell: the click bounce, the
// right click, the collapse with its squeeze, the lyrics lock, and the
// bubble that appears beside the shape (and is reported as a hit rectangle).
import { afterEach, describe, expect, it, vi } from "vitest";

import { act, cleanup, fireEvent, render, renderHook, waitFor } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { TarnelRoot } from "./TarnelRoot";
import { useInteractions } from "./useInteractions";

const SONG = { title: "Song", artist: "A", is_playing: true, album_art: "", position_secs: 5, duration_secs: 200 };
const shapeOf = () => document.querySelector<HTMLElement>("[data-tarnel-content]")!;

async function mount(): Promise<FakeShell> {
  const shell = installFakeShell({ lenient: true });
  render(<TarnelRoot />);
  await waitFor(() => expect(shell.subscriptions()).toEqual(expect.arrayContaining(["spotify-status-update", "media-secondary-update"])));
  return shell;
}

async function playing(shell: FakeShell) {
  act(() => void shell.emit("spotify-status-update", SONG));
  await waitFor(() => expect(shapeOf().style.width).toBe("128px"));
}

// The frame's props for the hook on its own: the compact player, nothing else open.
const MUSIC_FRAME = {
  content: { current: null },
  mode: "music" as const,
  miniShown: false,
  behindish: false,
  lyricsLocked: false,
  menuEnabled: true,
  menuOpen: false,
  menuBusy: false,
  dropActive: false,
  track: { title: "S", artist: "", albumArt: "", isPlaying: true },
  second: null,
  setExpanded: () => {},
  openMenu: () => {},
  closeMenu: () => {},
  clearDrop: () => {},
};

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("clicks", () => {
  it("bounces the mini idle shape for 70 ms, then opens the menu once; a second click during the bounce does nothing", () => {
    vi.useFakeTimers();
    try {
      const openMenu = vi.fn();
      const setExpanded = vi.fn();
      const content = { current: null };
      const { result } = renderHook(() =>
        useInteractions({
          content,
          mode: "idle",
          big: false,
          miniShown: true,
          behindish: false,
          lyricsLocked: false,
          menuEnabled: true,
          menuOpen: false,
          menuBusy: false,
          dropActive: false,
          track: { title: "", artist: "", albumArt: "", isPlaying: false },
          second: null,
          setExpanded,
          openMenu,
          closeMenu: () => {},
          clearDrop: () => {},
        }),
      );
      const click = {} as React.MouseEvent;
      act(() => result.current.handlers.onClick(click));
      act(() => result.current.handlers.onClick(click));
      expect(result.current.clickBounce).toBe(true);
      act(() => void vi.advanceTimersByTime(69));
      expect(openMenu).not.toHaveBeenCalled();
      act(() => void vi.advanceTimersByTime(1));
      expect(openMenu).toHaveBeenCalledTimes(1);
      expect(result.current.clickBounce).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it("grows the clicked mini idle shape into the quick menu", async () => {
    const shell = await mount();
    fireEvent.click(shapeOf());
    await waitFor(() => expect(shapeOf().style.width).toBe("384px"));
    expect(shell.callsOf("tarnel_set_height").at(-1)).toEqual({ height: 344 });
  });

  it("squeezes for 220 ms after a collapse, then releases until 605 ms", () => {
    vi.useFakeTimers();
    try {
      const { result, rerender } = renderHook((p: { big: boolean }) => useInteractions({ ...MUSIC_FRAME, big: p.big }), {
        initialProps: { big: true },
      });
      expect(result.current.phase).toBe("none");
      rerender({ big: false });
      expect(result.current.phase).toBe("squeeze");
      act(() => void vi.advanceTimersByTime(220));
      expect(result.current.phase).toBe("release");
      act(() => void vi.advanceTimersByTime(385));
      expect(result.current.phase).toBe("none");
    } finally {
      vi.useRealTimers();
    }
  });

  it("opens and closes the expanded player; a click outside collapses it", async () => {
    const shell = await mount();
    await playing(shell);
    fireEvent.click(shapeOf());
    await waitFor(() => expect(shapeOf().style.width).toBe("355px"));
    expect(document.querySelector("[data-expanded-player]")).not.toBeNull();
    fireEvent.pointerDown(document.body);
    await waitFor(() => expect(shapeOf().style.width).toBe("128px"));
  });

  it("prevents the browser's menu, and a right click opens the quick menu", async () => {
    await mount();
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    act(() => void shapeOf().dispatchEvent(e));
    expect(e.defaultPrevented).toBe(true);
    const elsewhere = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.body.dispatchEvent(elsewhere);
    expect(elsewhere.defaultPrevented).toBe(true);
    await waitFor(() => expect(shapeOf().style.width).toBe("384px"));
  });

  it("keeps the locked lyrics open on a click outside and a loss of focus", async () => {
    const shell = await mount();
    await playing(shell);
    fireEvent.click(shapeOf());
    await waitFor(() => expect(document.querySelector("button[aria-label='Lirik']")).not.toBeNull());
    fireEvent.click(document.querySelector("button[aria-label='Lirik']")!);
    await waitFor(() => expect(document.querySelector("button[aria-label='Kunci tarnel']")).not.toBeNull());
    fireEvent.click(document.querySelector("button[aria-label='Kunci tarnel']")!);
    await waitFor(() => expect(document.querySelector("button[aria-label='Buka kunci tarnel']")).not.toBeNull());
    fireEvent.pointerDown(document.body);
    act(() => void window.dispatchEvent(new Event("blur")));
    await new Promise((r) => setTimeout(r, 300));
    expect(document.querySelector("[data-lyrics-panel]")).not.toBeNull();
    // the lock holds clicks on the shape too
    fireEvent.click(shapeOf());
    await new Promise((r) => setTimeout(r, 200));
    expect(document.querySelector("[data-lyrics-panel]")).not.toBeNull();
  });
});

describe("the secondary bubble", () => {
  it("is reported with the shape when it appears, with nothing else changing", async () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const box = this.dataset.tarnelContent !== undefined ? { left: 448, top: 6, width: 128, height: 38 } : { left: 0, top: 0, width: 0, height: 0 };
      return { ...box, right: 0, bottom: 0, x: 0, y: 0, toJSON() {} } as DOMRect;
    });
    const shell = await mount();
    await playing(shell);
    const last = () => shell.callsOf("tarnel_set_hit_rects").at(-1)?.rects;
    await waitFor(() => expect(last()).toEqual([[446, 4, 132, 42]]));
    await new Promise((r) => setTimeout(r, 1500)); // the shape settles and the loop rests
    act(() => void shell.emit("media-secondary-update", { app: "chrome", title: "Clip", artist: "", isPlaying: true, albumArt: "", site: "youtube" }));
    const x = Math.round(window.innerWidth / 2 + 64 + 10 + 19 - 19) - 4;
    await waitFor(() => expect(last()).toEqual([[446, 4, 132, 42], [x, 2, 46, 46]]));
    expect(document.querySelector("[data-tarnel-bubble]")).not.toBeNull();
    // a tap asks for the swap
    fireEvent.pointerDown(document.querySelector("[data-tarnel-bubble]")!, { button: 0 });
    await waitFor(() => expect(shell.callsOf("media_swap_session")).toHaveLength(1));
    act(() => void shell.emit("media-secondary-update", null));
    await waitFor(() => expect(last()).toEqual([[446, 4, 132, 42]]));
  });
});

describe("the swipe", () => {
  const outlineOf = () => document.querySelector<HTMLElement>("[data-tarnel-outline]")!;
  const shift = (el: HTMLElement) => /translateX\((-?[\d.]+)px\)/.exec(el.style.transform)?.[1] ?? "0";
  // A drag of the primary button from (x0, 20) through each x in turn.
  function drag(target: Element, x0: number, xs: number[], pointerId = 1) {
    fireEvent.pointerDown(target, { button: 0, buttons: 1, pointerId, clientX: x0, clientY: 20 });
    for (const x of xs) fireEvent.pointerMove(target, { button: 0, buttons: 1, pointerId, clientX: x, clientY: 21 });
  }
  const release = (target: Element, x: number, pointerId = 1) =>
    fireEvent.pointerUp(target, { button: 0, buttons: 0, pointerId, clientX: x, clientY: 21 });

  it.each([
    ["leftwards skips forward", -70, "media_next", "media_previous", "-26"],
    ["rightwards skips back", 60, "media_previous", "media_next", "24"],
  ])("%s, with the content and its outline following the finger", async (_, dx, wanted, other, offset) => {
    const shell = await mount();
    await playing(shell);
    drag(shapeOf(), 300, [300 + dx / 2, 300 + dx]);
    // 0.4 of the distance, at most 26 px either way: the outline rings the content where it is
    await waitFor(() => expect(shift(shapeOf())).toBe(offset));
    await waitFor(() => expect(shift(outlineOf())).toBe(offset));
    release(shapeOf(), 300 + dx);
    await waitFor(() => expect(shell.callsOf(wanted)).toHaveLength(1));
    expect(shell.callsOf(other)).toHaveLength(0);
    // both spring back
    await waitFor(() => expect([shift(shapeOf()), shift(outlineOf())]).toEqual(["0", "0"]));
  });

  it("springs back without a skip short of 56 px", async () => {
    const shell = await mount();
    await playing(shell);
    drag(shapeOf(), 300, [280, 260]);
    await waitFor(() => expect(shift(outlineOf())).toBe("-16"));
    release(shapeOf(), 260);
    await waitFor(() => expect(shift(outlineOf())).toBe("0"));
    expect([...shell.callsOf("media_next"), ...shell.callsOf("media_previous")]).toHaveLength(0);
  });

  it("never starts on a button, a slider or an element marked data-no-swipe", async () => {
    const shell = await mount();
    await playing(shell);
    fireEvent.click(shapeOf());
    await waitFor(() => expect(document.querySelector("[data-expanded-player]")).not.toBeNull());
    const targets = [
      document.querySelector("[data-expanded-player] button")!,
      document.querySelector("[data-expanded-player] [role='slider']")!,
      document.querySelector("[data-expanded-player] a[data-no-swipe]")!,
    ];
    for (const [i, target] of targets.entries()) {
      expect(target, `target ${i}`).not.toBeNull();
      drag(target, 300, [260, 220], i + 1);
      expect(shift(shapeOf())).toBe("0");
      release(target, 220, i + 1);
    }
    // the same drag on the player itself swipes
    drag(document.querySelector("[data-expanded-player]")!, 300, [260, 220], 9);
    await waitFor(() => expect(shift(outlineOf())).toBe("-26"));
    release(document.querySelector("[data-expanded-player]")!, 220, 9);
    await waitFor(() => expect(shell.callsOf("media_next")).toHaveLength(1));
  });

  it("swallows the click that ends a swipe; the next click acts", () => {
    vi.useFakeTimers();
    try {
      const setExpanded = vi.fn();
      const { result } = renderHook(() => useInteractions({ ...MUSIC_FRAME, big: false, setExpanded }));
      const el = document.createElement("div");
      const ev = (clientX: number, buttons: number) =>
        ({ button: 0, buttons, pointerId: 1, clientX, clientY: 20, target: el, currentTarget: el }) as unknown as React.PointerEvent;
      const h = result.current.handlers;
      act(() => h.onPointerDown(ev(300, 1)));
      act(() => h.onPointerMove(ev(250, 1)));
      act(() => h.onPointerUp(ev(230, 0)));
      act(() => h.onClick({} as React.MouseEvent));
      act(() => void vi.advanceTimersByTime(200));
      expect(setExpanded).not.toHaveBeenCalled();
      act(() => result.current.handlers.onClick({} as React.MouseEvent));
      act(() => void vi.advanceTimersByTime(200));
      expect(setExpanded).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
