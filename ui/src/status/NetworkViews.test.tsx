import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { BluetoothView, WifiView } from "./NetworkViews";
import { DEFAULT_RADIO_STATE } from "./types";

let shell: FakeShell;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const ON = { ...DEFAULT_RADIO_STATE, wifiPresent: true, wifiOn: true, bluetoothPresent: true, bluetoothOn: true };
const LIST = {
  connected: "Rumah",
  networks: [
    { ssid: "Rumah", signal: 92, saved: true, connected: true },
    { ssid: "Kantor", signal: 60, saved: true, connected: false },
    { ssid: "Kafe", signal: 40, saved: false, connected: false },
  ],
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  shell = installFakeShell({ label: "main", lenient: true });
  shell.reply("wifi_list", LIST);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("WifiView", () => {
  it.each([
    ["Rumah", "wifi_disconnect", {}],
    ["Kantor", "wifi_connect", { ssid: "Kantor" }],
    ["Kafe", "system_open_page", { page: "wifi" }],
  ])("a click on %s calls %s", async (ssid, cmd, args) => {
    const onRefresh = vi.fn();
    const r = render(<WifiView radios={ON} onToggle={() => {}} onRefresh={onRefresh} />);
    await advance(5);
    expect(r.container.textContent).toContain("Tersambung");
    fireEvent.click(r.container.querySelector(`[data-network-row="${ssid}"]`)!);
    // A second click while busy is ignored.
    fireEvent.click(r.container.querySelector(`[data-network-row="Rumah"]`)!);
    await advance(5);
    expect(shell.calls.filter((c) => c.cmd.startsWith("wifi_c") || c.cmd.startsWith("wifi_d") || c.cmd === "system_open_page")).toEqual([
      { cmd, args },
    ]);
    await advance(1800);
    expect(onRefresh).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("wifi_list")).toHaveLength(2);
  });

  it("shows a failure under the list and polls only while Wi-Fi is on, never twice at once", async () => {
    shell.fail("wifi_connect", "Jaringan tidak tersedia");
    const never = vi.fn(() => new Promise(() => {}));
    const r = render(<WifiView radios={ON} onToggle={() => {}} onRefresh={() => {}} />);
    await advance(5);
    fireEvent.click(r.container.querySelector('[data-network-row="Kantor"]')!);
    await advance(5);
    expect(r.container.querySelector("[data-wifi-error]")?.textContent).toBe("Jaringan tidak tersedia");
    shell.handle("wifi_list", never);
    await advance(6000 * 3);
    expect(never).toHaveBeenCalledTimes(1);
    r.rerender(<WifiView radios={{ ...ON, wifiOn: false }} onToggle={() => {}} onRefresh={() => {}} />);
    expect(r.container.textContent).toContain("Wi-Fi mati");
  });
});

describe("BluetoothView", () => {
  it("lists the devices and an add row, all opening the settings page", async () => {
    shell.reply("bluetooth_list", [
      { id: "a", name: "Mouse", connected: true },
      { id: "b", name: "Buds", connected: false },
    ]);
    const r = render(<BluetoothView radios={ON} onToggle={() => {}} />);
    await advance(5);
    expect(r.container.textContent).toContain("MouseTersambung");
    expect(r.container.textContent).toContain("BudsTerpasang");
    fireEvent.click(r.getByText("Tambah / sambungkan perangkat…"));
    await advance(5);
    expect(shell.callsOf("system_open_page")).toEqual([{ page: "bluetooth" }]);
  });

  it("a failed list is logged and shows no devices", async () => {
    shell.fail("bluetooth_list", "boom");
    vi.spyOn(console, "error").mockImplementation(() => {});
    const r = render(<BluetoothView radios={ON} onToggle={() => {}} />);
    await advance(5);
    expect(console.error).toHaveBeenCalledWith("bluetooth_list gagal:", "boom");
    expect(r.container.querySelectorAll("[data-network-row]")).toHaveLength(1);
  });
});
