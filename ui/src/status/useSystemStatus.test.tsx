import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { LAST_AUDIBLE_KEY, lastAudibleVolume, resetLastKnownForTest } from "./lastKnown";
import { DEFAULT_RADIO_STATE, type RadioState } from "./types";
import { SSID_HOLD_MS, useSystemStatus } from "./useSystemStatus";

let shell: FakeShell;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const RADIOS: RadioState = {
  ...DEFAULT_RADIO_STATE,
  wifiPresent: true,
  wifiOn: true,
  ssid: "Rumah",
  bluetoothPresent: true,
  bluetoothOn: true,
};
const BATTERY = { battery: { present: true, percent: 57, charging: false, plugged: false }, net: { down: 0, up: 0 } };

// A command whose answers the test gives one by one.
function deferred(cmd: string) {
  const waiting: ((v: unknown) => void)[] = [];
  shell.handle(cmd, () => new Promise((r) => waiting.push(r)));
  return {
    get count() {
      return waiting.length;
    },
    answer(i: number, v: unknown) {
      waiting[i](v);
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  resetLastKnownForTest();
  localStorage.clear();
  shell = installFakeShell({ label: "main", lenient: true });
  shell.reply("system_status", BATTERY);
  shell.reply("system_radios", RADIOS);
  shell.reply("system_volume_get", { supported: true, level: 35, muted: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useSystemStatus", () => {
  it("a reopened menu starts from the last known values before any answer", async () => {
    const first = renderHook(() => useSystemStatus());
    await advance(10);
    expect(first.result.current.status.battery.percent).toBe(57);
    first.unmount();
    shell.handle("system_status", () => new Promise(() => {}));
    shell.handle("system_radios", () => new Promise(() => {}));
    const second = renderHook(() => useSystemStatus());
    expect(second.result.current.status.battery.percent).toBe(57);
    expect(second.result.current.radios.ssid).toBe("Rumah");
  });

  it("keeps the SSID through a short gap, drops it after the hold and when Wi-Fi is switched", async () => {
    const { result } = renderHook(() => useSystemStatus());
    await advance(10);
    shell.reply("system_radios", { ...RADIOS, ssid: null });
    await advance(4000);
    expect(result.current.radios.ssid).toBe("Rumah");
    await advance(SSID_HOLD_MS);
    expect(result.current.radios.ssid).toBeNull();

    // Through the store: switching forgets the remembered name.
    shell.reply("system_radios", RADIOS);
    await advance(4000);
    act(() => result.current.setWifi(false));
    act(() => result.current.setWifi(true));
    shell.reply("system_radios", { ...RADIOS, ssid: null });
    await advance(10);
    expect(result.current.radios.ssid).toBeNull();
  });

  it("a radio read started before a switch does not bring the old state back", async () => {
    const { result } = renderHook(() => useSystemStatus());
    await advance(10);
    const reads = deferred("system_radios");
    await advance(4000); // a poll goes out and waits
    expect(reads.count).toBe(1);
    act(() => result.current.setWifi(false));
    expect(result.current.radios.wifiOn).toBe(false);
    reads.answer(0, RADIOS);
    await advance(5);
    expect(result.current.radios).toMatchObject({ wifiOn: false, ssid: null });
    expect(shell.callsOf("system_radio_set")).toEqual([{ kind: "wifi", on: false }]);
  });

  it("airplane mode turns both radios off at once", async () => {
    const { result } = renderHook(() => useSystemStatus());
    await advance(10);
    shell.handle("system_radios", () => new Promise(() => {}));
    act(() => result.current.setAirplane(true));
    expect(result.current.radios).toMatchObject({ airplane: true, wifiOn: false, bluetoothOn: false, ssid: null, bluetoothConnected: [] });
    expect(shell.callsOf("system_airplane_set")).toEqual([{ on: true }]);
  });

  it("a drag sends the first level, then only the latest once each call returns, and ignores reads meanwhile", async () => {
    const { result } = renderHook(() => useSystemStatus());
    await advance(10);
    const sets = deferred("system_volume_set");
    for (let l = 10; l <= 80; l += 10) act(() => result.current.setVolume(l));
    expect(shell.callsOf("system_volume_set")).toEqual([{ level: 10 }]);
    await advance(600);
    expect(result.current.volume.level).toBe(80); // the poll's 35 did not win
    sets.answer(0, null);
    await advance(5);
    expect(shell.callsOf("system_volume_set")).toEqual([{ level: 10 }, { level: 80 }]);
    sets.answer(1, null);
    await advance(5);
    const reads = shell.callsOf("system_volume_get").length;
    await advance(650);
    expect(shell.callsOf("system_volume_get").length).toBe(reads); // quiet for 700 ms
    await advance(600);
    expect(result.current.volume.level).toBe(35);
  });

  it("rounds and clamps levels; a level above 0 clears muted", async () => {
    shell.reply("system_volume_get", { supported: true, level: 40, muted: true });
    const { result } = renderHook(() => useSystemStatus());
    await advance(10);
    expect(result.current.silent).toBe(true);
    act(() => result.current.setVolume(140.4));
    expect(result.current.volume).toMatchObject({ level: 100, muted: false });
    act(() => result.current.setVolume(-3));
    expect(result.current.volume.level).toBe(0);
  });

  it("the silent toggle remembers the level, restores it and keeps it across restarts", async () => {
    const { result } = renderHook(() => useSystemStatus());
    await advance(10);
    act(() => result.current.toggleSilent());
    expect(result.current.volume.level).toBe(0);
    expect(localStorage.getItem(LAST_AUDIBLE_KEY)).toBe("35");
    await advance(800);
    shell.reply("system_volume_get", { supported: true, level: 0, muted: false });
    act(() => result.current.toggleSilent());
    expect(result.current.volume.level).toBe(35);

    resetLastKnownForTest();
    expect(lastAudibleVolume()).toBe(35);
  });

  it.each([["abc"], ["0"], ["101"], [null]])("a stored last audible volume of %s reads as 50", (stored) => {
    if (stored !== null) localStorage.setItem(LAST_AUDIBLE_KEY, stored);
    expect(lastAudibleVolume()).toBe(50);
  });

  it("polls stop on unmount and late answers are dropped", async () => {
    const { unmount } = renderHook(() => useSystemStatus());
    await advance(10);
    unmount();
    const before = shell.calls.length;
    await advance(10_000);
    expect(shell.calls.length).toBe(before);
  });

  it("a status call that has not answered is not sent again", async () => {
    const s = deferred("system_status");
    renderHook(() => useSystemStatus());
    await advance(5000);
    expect(s.count).toBe(1);
    s.answer(0, BATTERY);
    await advance(5);
    await advance(1000);
    expect(s.count).toBe(2);
  });
});
