import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { memo, useState, useSyncExternalStore } from "react";
import { installFakeShell } from "../../bridge/fakeShell";
import { LanguageProvider } from "../../settings";
import type { MenuView } from "../../shared";
import { MenuPanel } from "./MenuPanel";
import { NOTES_KEY } from "./notesStore";
import { EMPTY_MENU_PLACES, type MenuPlaces, type MenuStatus } from "./places";

function statusPlaces(over: Partial<MenuStatus> = {}) {
  const store = { ...EMPTY_MENU_PLACES.useStatus(), ...over };
  const calls = { wifi: vi.fn(), silent: vi.fn() };
  store.setWifi = calls.wifi;
  store.toggleSilent = calls.silent;
  const places: MenuPlaces = { ...EMPTY_MENU_PLACES, useStatus: () => store };
  return { places, calls };
}

function mount(start: MenuView, places: MenuPlaces = EMPTY_MENU_PLACES) {
  const shell = installFakeShell({ lenient: true });
  const log = { views: [] as MenuView[], closed: 0, shell };
  function Host() {
    const [view, setView] = useState(start);
    return (
      <LanguageProvider language="en">
        <MenuPanel
          view={view}
          places={places}
          onViewChange={(v) => {
            log.views.push(v);
            setView(v);
          }}
          onClose={() => log.closed++}
        />
      </LanguageProvider>
    );
  }
  render(<Host />);
  return log;
}

// Found by label or tag: role queries walk the whole tree and are slow in jsdom.
const tile = (label: string | RegExp) =>
  [...document.querySelectorAll<HTMLButtonElement>("button[aria-label]")].find((b) =>
    typeof label === "string" ? b.getAttribute("aria-label") === label : label.test(b.getAttribute("aria-label")!),
  )!;
const textbox = () => document.querySelector("textarea")!;

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("MenuPanel navigation", () => {
  it.each<[MenuView, MenuView | "close"]>([
    ["home", "close"],
    ["locate", "prayer"],
    ["notes", "home"],
  ])("Escape on %s goes to %s", (view, want) => {
    const log = mount(view);
    fireEvent.keyDown(window, { key: "Escape" });
    if (want === "close") expect(log.closed).toBe(1);
    else expect(log.views).toEqual([want]);
  });

  it("each app tile opens its view", () => {
    const log = mount("home");
    for (const name of ["Prayer Times", "Calendar", "Timer", "Notes"]) {
      fireEvent.click(tile(name));
      fireEvent.keyDown(window, { key: "Escape" });
    }
    expect(log.views).toEqual(["prayer", "home", "calendar", "home", "stopwatch", "home", "notes", "home"]);
  });

  it("a background click goes back; a click on a control does not", () => {
    const log = mount("notes");
    fireEvent.click(textbox());
    expect(log.views).toEqual([]);
    fireEvent.click(document.querySelector("[data-menu-viewbox]")!);
    expect(log.views).toEqual(["home"]);
  });
});

describe("MenuHome tiles", () => {
  it("a right-click on Wi-Fi opens its view without toggling it", () => {
    const { places, calls } = statusPlaces();
    const log = mount("home", places);
    const wifi = tile(/^Wi-Fi \(/);
    fireEvent.contextMenu(wifi);
    expect(log.views).toEqual(["wifi"]);
    expect(calls.wifi).not.toHaveBeenCalled();
    fireEvent.click(wifi);
    expect(calls.wifi).toHaveBeenCalledWith(true);
  });

  it("a click that ends an elastic drag of more than 5 px does not toggle", () => {
    const { places, calls } = statusPlaces();
    mount("home", places);
    const wifi = tile(/^Wi-Fi \(/);
    fireEvent.pointerDown(wifi, { pointerId: 1, button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(wifi, { pointerId: 1, clientX: 17, clientY: 10 });
    fireEvent.pointerUp(wifi, { pointerId: 1, clientX: 17, clientY: 10 });
    fireEvent.click(wifi);
    expect(calls.wifi).not.toHaveBeenCalled();
  });

  it.each([
    [false, true],
    [true, false],
  ])("with volume supported %s the silent tile is disabled: %s", (supported, disabled) => {
    const { places } = statusPlaces({ volume: { supported, level: 30, muted: false } });
    mount("home", places);
    const silent = tile(/^Silent \(/);
    expect((silent as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("the stopwatch tile shows a dot while the countdown runs, and the dial's start closes the menu", async () => {
    const start = vi.fn();
    const places: MenuPlaces = {
      ...EMPTY_MENU_PLACES,
      useCountdown: () => ({ running: true, start }),
      TimerDial: ({ onStart }) => <button data-go="" onClick={() => onStart(90)}>go</button>,
    };
    const log = mount("home", places);
    expect(document.querySelectorAll("[data-tile-dot]")).toHaveLength(1);
    fireEvent.click(tile("Timer"));
    fireEvent.click(await waitFor(() => {
      const go = document.querySelector<HTMLElement>("[data-go]");
      if (!go) throw new Error("no dial yet");
      return go;
    }));
    expect(start).toHaveBeenCalledWith(90);
    expect(log.closed).toBe(1);
  });
});

describe("MenuHome sliders", () => {
  it("hand the sliders their labels: brightness from the menu's own texts, volume with its level or muted", () => {
    const { places } = statusPlaces({ volume: { supported: true, level: 30, muted: false } });
    places.BrightnessSlider = ({ label, unavailableLabel }) => <div data-slider={label} title={unavailableLabel} />;
    places.VolumeSlider = ({ label }) => <div data-slider={label} />;
    mount("home", places);
    const labels = [...document.querySelectorAll("[data-slider]")].map((e) => e.getAttribute("data-slider"));
    expect(labels).toEqual(["Brightness", "Volume: 30%"]);
    expect(document.querySelector("[title]")?.getAttribute("title")).toBe("Brightness can't be changed on this display");
  });
});

describe("NotesView", () => {
  it("starts from the stored text, saves every change and asks for focus", () => {
    localStorage.setItem(NOTES_KEY, "milk");
    const { shell } = mount("notes");
    const area = textbox();
    expect(area.value).toBe("milk");
    fireEvent.change(area, { target: { value: "milk, eggs" } });
    expect(localStorage.getItem(NOTES_KEY)).toBe("milk, eggs");
    expect(shell.callsOf("tarnel_focus").length).toBeGreaterThan(0);
  });

  it("a failed write is shown, the text stays, and the next good write clears it", () => {
    mount("notes");
    const area = textbox();
    const set = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    fireEvent.change(area, { target: { value: "a long note" } });
    expect(document.querySelector("[role=alert]")!.textContent).toBe("Not saved: storage is full");
    expect(area.value).toBe("a long note");
    set.mockRestore();
    fireEvent.change(area, { target: { value: "a long note!" } });
    expect(document.querySelector("[role=alert]")).toBeNull();
    expect(localStorage.getItem(NOTES_KEY)).toBe("a long note!");
  });
});

describe("a view that fails to render", () => {
  it("shows its own failure text and leaves the menu working", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const places: MenuPlaces = {
      ...EMPTY_MENU_PLACES,
      PrayerView: () => {
        throw new RangeError("Invalid time value");
      },
    };
    const log = mount("prayer", places);
    expect(document.querySelector("[data-widget-failed]")?.textContent).toBe("This part could not be shown");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(log.views).toEqual(["home"]);
    await waitFor(() => expect(document.querySelector("[data-menu-home]")).not.toBeNull());
    expect(document.querySelector("[data-widget-failed]")).toBeNull();
  });
});

describe("the open menu at rest", () => {
  // A place from outside the panel, as the location hook gives it.
  function placeStore(first: string) {
    let city = first;
    const listeners = new Set<() => void>();
    return {
      use: () =>
        useSyncExternalStore(
          (l) => (listeners.add(l), () => listeners.delete(l)),
          () => city,
        ),
      set(next: string) {
        city = next;
        listeners.forEach((l) => l());
      },
    };
  }

  it("on the prayer view, clock ticks and new frame props render the view again; a new place does", () => {
    vi.useFakeTimers();
    installFakeShell({ lenient: true });
    const place = placeStore("Jakarta");
    let renders = 0;
    const places: MenuPlaces = {
      ...EMPTY_MENU_PLACES,
      usePlace: place.use,
      // Memoised, as the feature's view is.
      PrayerView: memo(({ place }) => {
        renders++;
        return <div data-stub-prayer="">{place as string}</div>;
      }),
    };
    const panel = (track: unknown) => (
      <LanguageProvider language="en">
        <MenuPanel view="prayer" places={places} track={track} onViewChange={() => {}} onClose={() => {}} />
      </LanguageProvider>
    );
    const { rerender } = render(panel({ position: 0 }));
    act(() => vi.advanceTimersByTime(2000)); // the view's fade-in ends
    const shown = renders;
    for (let s = 1; s <= 5; s++) {
      act(() => vi.advanceTimersByTime(1000));
      rerender(panel({ position: s })); // the player's position moves while a track plays
    }
    expect(renders).toBe(shown);

    act(() => place.set("Bandung"));
    expect(document.querySelector("[data-stub-prayer]")?.textContent).toBe("Bandung");
  });
});

describe("the menu's sounds", () => {
  // Each context made: the first starts the engine's audio on the page's thread.
  let contexts = 0;
  class CountedContext {
    state = "suspended";
    destination = {};
    constructor() { contexts++; }
    addEventListener() {}
    decodeAudioData() { return Promise.resolve({}); }
    resume() { return Promise.resolve(); }
    suspend() { return Promise.resolve(); }
  }
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("start the audio once the open menu has stood, never while it opens or after a quick close", async () => {
    const { resetSoundsForTest } = await import("../../shared/sounds");
    const { SOUNDS_AFTER_MS } = await import("../../shared/soundsOnceSettled");
    vi.useFakeTimers();
    vi.stubGlobal("AudioContext", CountedContext);
    vi.stubGlobal("fetch", vi.fn(async () => ({ arrayBuffer: async () => new ArrayBuffer(8) })));
    for (const [stood, made] of [[SOUNDS_AFTER_MS - 50, 0], [SOUNDS_AFTER_MS + 1100, 1]] as const) {
      resetSoundsForTest();
      contexts = 0;
      mount("home");
      await act(async () => vi.advanceTimersByTime(stood));
      expect([stood, contexts]).toEqual([stood, made]);
      cleanup();
      await act(async () => vi.advanceTimersByTime(5000));
      expect([stood, contexts]).toEqual([stood, made]);
    }
  });
});
