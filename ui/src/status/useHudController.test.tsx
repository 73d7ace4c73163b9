import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import * as shared from "../shared";
import { HEADSET_BATTERY_CACHE, useHeadsetEvents } from "./useHeadsetEvents";
import { useHudController } from "./useHudController";

let shell: FakeShell;
let sounds: string[];
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const battery = (percent: number, plugged = false) => shell.reply("power_status", { present: true, percent, charging: plugged, plugged });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  shell = installFakeShell({ label: "main", lenient: true });
  sounds = [];
  vi.spyOn(shared, "playSound").mockImplementation((n) => void sounds.push(n));
  HEADSET_BATTERY_CACHE.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useHudController", () => {
  it("15 % on battery gives low; 10 % fires the next threshold; 22 % does not re-arm, 23 % does", async () => {
    battery(15);
    const { result } = renderHook(() => useHudController());
    await advance(10);
    expect(result.current.hud).toMatchObject({ kind: "low", percent: 15 });
    expect(sounds).toEqual(["drop"]);
    act(() => result.current.dismiss());
    battery(10);
    await advance(2000);
    expect(result.current.hud).toMatchObject({ kind: "low", percent: 10 });
    act(() => result.current.dismiss());
    for (const p of [22, 20]) {
      battery(p);
      await advance(2000);
    }
    expect(result.current.hud).toBeNull();
    battery(23);
    await advance(2000);
    battery(20);
    await advance(2000);
    expect(result.current.hud).toMatchObject({ kind: "low", percent: 20 });
  });

  it("starting plugged restores battery saver once, silently; a replug chimes and shows charging", async () => {
    battery(50, true);
    const { result } = renderHook(() => useHudController());
    await advance(10);
    await advance(2000);
    expect(shell.callsOf("battery_saver_restore")).toHaveLength(1);
    expect(result.current.hud).toBeNull();
    expect(sounds).toEqual([]);
    battery(50);
    await advance(2000);
    battery(51, true);
    await advance(2000);
    expect(result.current.hud).toMatchObject({ kind: "charging", percent: 51 });
    expect(sounds).toEqual(["checklist"]);
    expect(shell.callsOf("battery_saver_restore")).toHaveLength(2);
    await advance(3200);
    expect(result.current.hud).toBeNull();
  });

  it("tapping low turns saver on; the next threshold then shows saver", async () => {
    battery(18);
    shell.reply("battery_saver_enable", "enabled");
    const { result } = renderHook(() => useHudController());
    await advance(10);
    act(() => result.current.onTap());
    await advance(10);
    expect(result.current.hud).toMatchObject({ kind: "saver", percent: 18 });
    battery(9);
    await advance(2000);
    expect(result.current.hud).toMatchObject({ kind: "saver", percent: 9 });
  });

  it("a tap that opens the settings page or fails dismisses the notice", async () => {
    battery(18);
    shell.fail("battery_saver_enable", "powercfg failed");
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = renderHook(() => useHudController());
    await advance(10);
    act(() => result.current.onTap());
    await advance(10);
    expect(result.current.hud).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Gagal menyalakan Penghemat Baterai:", "powercfg failed");
  });

  it("a headset notice goes pill, full, then away; its battery fills in", async () => {
    shell.reply("power_status", { present: false, percent: 0, charging: false, plugged: false });
    shell.reply("headset_battery", 64);
    const { result } = renderHook(() => useHudController());
    await advance(10);
    shell.emit("headset-connected", { name: "Buds", address: "AA" });
    await advance(1);
    expect(result.current.hud).toMatchObject({ kind: "headset", phase: "pill", name: "Buds", connected: true });
    await advance(10);
    expect(result.current.hud).toMatchObject({ level: 64, percent: 64, pending: false });
    await advance(1400);
    expect(result.current.hud?.phase).toBe("full");
    await advance(3000);
    expect(result.current.hud).toBeNull();
  });

  it("a headset connecting over a low notice leaves it, but still fills the cache", async () => {
    battery(15);
    shell.reply("headset_battery", 70);
    const { result } = renderHook(() => useHudController());
    await advance(10);
    shell.emit("headset-connected", { name: "Buds", address: "AA" });
    await advance(10);
    expect(result.current.hud?.kind).toBe("low");
    expect(HEADSET_BATTERY_CACHE.get("AA")).toBe(70);
  });
});

describe("useHeadsetEvents' battery reading", () => {
  it.each([
    [null, [["Buds", null]]],
    [55, []],
  ])("tries ten times 1.2 s apart; with cache %s ends by reporting %j", async (cached, reported) => {
    shell.reply("headset_battery", null);
    const battery = vi.fn();
    const connect = vi.fn();
    renderHook(() => useHeadsetEvents(connect, battery, () => {}));
    await advance(10);
    if (cached !== null) HEADSET_BATTERY_CACHE.set("AA", cached);
    shell.emit("headset-connected", { name: "Buds", address: "AA" });
    await advance(1200 * 10 + 100);
    expect(shell.callsOf("headset_battery")).toHaveLength(10);
    expect(connect).toHaveBeenCalledWith({ name: "Buds", address: "AA", cached });
    expect(battery.mock.calls).toEqual(reported);
  });

  it("a cached level shows at once and a fresh reading replaces it", async () => {
    shell.reply("power_status", { present: false });
    HEADSET_BATTERY_CACHE.set("AA", 80);
    let answer: (v: unknown) => void = () => {};
    shell.handle("headset_battery", () => new Promise((r) => (answer = r)));
    const { result } = renderHook(() => useHudController());
    await advance(10);
    shell.emit("headset-connected", { name: "Buds", address: "AA" });
    await advance(5);
    expect(result.current.hud).toMatchObject({ level: 80, percent: 80, pending: false });
    answer(77);
    await advance(5);
    expect(result.current.hud).toMatchObject({ level: 77, percent: 77 });
  });

  it("a disconnect ends the reading in progress", async () => {
    shell.reply("power_status", { present: false });
    shell.reply("headset_battery", null);
    const { result } = renderHook(() => useHudController());
    await advance(10);
    shell.emit("headset-connected", { name: "Buds", address: "AA" });
    await advance(1300);
    shell.emit("headset-disconnected", { name: "Buds", address: "AA" });
    await advance(20_000);
    expect(shell.callsOf("headset_battery")).toHaveLength(2);
    expect(result.current.hud).toBeNull();
  });
});
