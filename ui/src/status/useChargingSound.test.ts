import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { chargingSoundUrl } from "../shared";
import { CHARGING_POLL_MS, CHARGING_VOLUME, useChargingSound } from "./useChargingSound";

// An audio element as far as the hook uses it: its source, volume, listeners,
// and what became of its player.
class FakeAudio extends EventTarget {
  static made: FakeAudio[] = [];
  static refuse = false;
  volume = 1;
  src: string | null;
  loads = 0;
  constructor(src: string) {
    super();
    this.src = src;
    FakeAudio.made.push(this);
  }
  play() {
    return FakeAudio.refuse ? Promise.reject(new DOMException("no", "NotAllowedError")) : Promise.resolve();
  }
  removeAttribute(name: string) {
    if (name === "src") this.src = null;
  }
  load() {
    this.loads++;
  }
}

let shell: FakeShell;
const poll = () => act(() => vi.advanceTimersByTimeAsync(CHARGING_POLL_MS));
const power = (plugged: boolean, present = true) => shell.reply("power_status", { present, percent: 50, charging: plugged, plugged });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  shell = installFakeShell({ label: "main", lenient: true });
  FakeAudio.made = [];
  FakeAudio.refuse = false;
  vi.stubGlobal("Audio", FakeAudio);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("useChargingSound", () => {
  it("sounds only when a counted unplugged reading turns plugged", async () => {
    power(true);
    renderHook(() => useChargingSound());
    await poll();
    expect(FakeAudio.made).toHaveLength(0); // plugged from the start
    power(false, false);
    await poll();
    power(true);
    await poll();
    expect(FakeAudio.made).toHaveLength(0); // an answer without a battery does not count
    power(false);
    await poll();
    power(true);
    await poll();
    await poll();
    expect(FakeAudio.made).toHaveLength(1);
    expect(FakeAudio.made[0]).toMatchObject({ src: chargingSoundUrl, volume: CHARGING_VOLUME });
  });

  it("empties the element once the sound has ended, failed or been refused, and only once", async () => {
    power(false);
    renderHook(() => useChargingSound());
    await poll();
    const plugIn = async () => {
      power(true);
      await poll();
      power(false);
      await poll();
      return FakeAudio.made.at(-1)!;
    };
    const ended = await plugIn();
    expect(ended.src).toBe(chargingSoundUrl); // still playing
    ended.dispatchEvent(new Event("ended"));
    ended.dispatchEvent(new Event("error"));
    expect(ended).toMatchObject({ src: null, loads: 1 });

    const failed = await plugIn();
    failed.dispatchEvent(new Event("error"));
    expect(failed).toMatchObject({ src: null, loads: 1 });

    FakeAudio.refuse = true;
    const refused = await plugIn();
    expect(refused).toMatchObject({ src: null, loads: 1 });
    expect(FakeAudio.made).toHaveLength(3);
  });
});
