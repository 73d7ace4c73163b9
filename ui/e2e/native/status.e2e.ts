// System status and devices end to end: the real executable under Xvfb with
// a scenario whose simulated machine has a battery, a Wi-Fi adapter, radios,
// networks, paired Bluetooth devices and a DDC/CI monitor. The page's calls
// answer from it, and a headset that connects on the scenario's timeline
// reaches the page as `headset-connected`.
import { chmod, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, TARNEL_WIDTH } from "../helpers";
import { startMockSystemBus, type MockSystemBus } from "../mockSystemBus";
import { nativeExecutable, rawCalls, recordEvent, startNative, startWithScenario, type NativeApp } from "../native";
import { LAPTOP_DEVICES, MOUSE } from "./laptop";

const exe = nativeExecutable();

const HEADSET_AFTER_MS = 7000;

describe.skipIf(!exe)("system status and devices in the simulated Windows", () => {
  let app: NativeApp;

  beforeAll(async () => {
    const scenario = {
      monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
      audio: { volume: 0.62, muted: true },
      devices: {
        ...LAPTOP_DEVICES,
        wifi: {
          language: "id",
          networks: [
            { ssid: "Rumah", signals: [40, 92] },
            { ssid: "Kafe", signals: [60] },
            { ssid: "", signals: [80] },
          ],
          profiles: ["Rumah"],
          connected: "Rumah",
        },
        bluetooth: [
          { id: "BTHENUM#buds", name: "Buds Pro", class: 4, address: "1A2B3C4D5E6F", connected: false, battery: 80 },
          MOUSE,
        ],
        ddc: [[{ name: "DELL U2720Q", min: 0, current: 70, max: 100 }]],
        timeline: [{ afterMs: HEADSET_AFTER_MS, bluetooth: { id: "BTHENUM#buds", connected: true } }],
      },
    };
    app = await startWithScenario(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, scenario);
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("answers the status, radio, Wi-Fi, Bluetooth, volume and brightness calls from the scenario", async () => {
    const seen = await app.evaluate<{ reply: number; ok: boolean; value: unknown }[]>(
      "main",
      rawCalls([
        { cmd: "system_status" },
        { cmd: "system_radios" },
        { cmd: "wifi_list" },
        { cmd: "bluetooth_list" },
        { cmd: "get_display_brightness" },
        { cmd: "system_volume_get" },
      ]),
    );
    const byCall = Object.fromEntries(seen.map((s) => [s.reply, s]));
    // The page's own warm-up reading at load already took the first traffic sample.
    expect(byCall[0]).toMatchObject({
      ok: true,
      value: { battery: { present: true, percent: 57, charging: false, plugged: false } },
    });
    expect(byCall[1]).toEqual({
      reply: 1,
      ok: true,
      value: {
        wifiPresent: true,
        wifiOn: true,
        ssid: "Rumah",
        bluetoothPresent: true,
        bluetoothOn: true,
        bluetoothConnected: ["Mouse"],
        airplane: false,
      },
    });
    expect(byCall[2].value).toEqual({
      connected: "Rumah",
      networks: [
        { ssid: "Rumah", signal: 92, saved: true, connected: true },
        { ssid: "Kafe", signal: 60, saved: false, connected: false },
      ],
    });
    expect(byCall[3].value).toEqual([
      { id: "BTHENUM#mouse", name: "Mouse", connected: true },
      { id: "BTHENUM#buds", name: "Buds Pro", connected: false },
    ]);
    expect(byCall[4].value).toEqual({ supported: true, level: 70, source: "external", name: "DELL U2720Q", reason: null });
    expect(byCall[5].value).toEqual({ supported: true, level: 62, muted: true });

    // A second reading a moment later measures the adapter's traffic.
    await new Promise((r) => setTimeout(r, 500));
    const [again] = await app.evaluate<{ value: { net: { down: number; up: number } } }[]>(
      "main",
      rawCalls([{ cmd: "system_status" }]),
    );
    expect(again.value.net.down).toBeGreaterThan(100_000);
    expect(again.value.net.down).toBeLessThan(1_000_000);
  });

  it("announces a headset that connects on the timeline", async () => {
    await app.evaluate("main", recordEvent("headset-connected", "__headsetSeen"));
    const started = await app.evaluate<{ reply: number; ok: boolean; value: unknown }[]>(
      "main",
      rawCalls([{ cmd: "plugin:event|listen", args: { event: "headset-connected" } }, { cmd: "headset_watch_start" }]),
    );
    expect(started.map((s) => s.ok)).toEqual([true, true]);
    // Compared as the page's own text: the key order is the payload's.
    await app.waitFor(
      "main",
      "JSON.stringify(window.__headsetSeen)",
      JSON.stringify([{ name: "Buds Pro", address: "1A2B3C4D5E6F" }]),
      HEADSET_AFTER_MS + 10_000,
    );
    const [battery] = await app.evaluate<{ value: unknown }[]>(
      "main",
      rawCalls([{ cmd: "headset_battery", args: { name: "Buds Pro", address: "1A2B3C4D5E6F" } }]),
    );
    expect(battery.value).toBe(80);
  });

  // The web view's own animation of a radio name in the open menu's status
  // row: whole (not cut, not shut) while it shows.
  it("opens the network's name whole in the quick menu's status row", async () => {
    // The last test's headset notice has ended: it keeps a click to itself,
    // and as it appears the tarnel is still as narrow as at rest.
    await app.waitFor(
      "main",
      `!document.querySelector('[data-battery-hud], [data-headset-hud]') && ${TARNEL_WIDTH} <= 62`,
      true,
      HEADSET_AFTER_MS + 10_000,
    );
    // The name shows for 2 s: the page itself looks on every frame, so a
    // loaded machine's slow round trips to the page cannot miss it.
    await app.evaluate(
      "main",
      `(() => {
        window.__nameWhole = false;
        window.__nameSeen = [];
        window.__nameLongestFrame = 0;
        let last = performance.now();
        const look = (now) => {
          window.__nameLongestFrame = Math.max(window.__nameLongestFrame, Math.round(now - last));
          last = now;
          const names = [...document.querySelectorAll('[data-radio-chip] span span')].map((e) => ({
            text: e.textContent,
            width: e.parentElement.getBoundingClientRect().width,
            needs: e.scrollWidth,
            opacity: getComputedStyle(e.parentElement).opacity,
          }));
          window.__nameWhole = names.some((n) => n.text === "Rumah" && n.width >= n.needs - 0.5 && n.opacity === "1");
          // What the frames showed, for a failure to tell: the widest sight of each name.
          for (const n of names) {
            const best = window.__nameSeen.find((b) => b.text === n.text);
            if (!best) window.__nameSeen.push(n);
            else if (n.width > best.width || (n.width === best.width && n.opacity > best.opacity)) Object.assign(best, n);
          }
          if (!window.__nameWhole) requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
        return true;
      })()`,
    );
    await clickOn(app, "[data-tarnel-content]");
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await app.waitFor("main", "window.__nameWhole || JSON.stringify({ seen: window.__nameSeen, longestFrameMs: window.__nameLongestFrame })", true, 10_000);
  });
});

// The same calls on the Linux desktop: no scenario, the system bus's services
// played by dbusmock's templates, and an external monitor by a ddcutil of the
// test's own on the search path (one display, its level kept in a file).
describe.skipIf(!exe)("system status and devices from the desktop's services", () => {
  let app: NativeApp | undefined;
  let bus: MockSystemBus;
  const mock = "org.freedesktop.DBus.Mock";
  const nm = "org.freedesktop.NetworkManager";
  const buds = "/org/bluez/hci0/dev_1A_2B_3C_4D_5E_6F";
  const mouse = "/org/bluez/hci0/dev_00_00_00_00_00_AB";
  let programs: string;

  beforeAll(async () => {
    programs = await mkdtemp(path.join(tmpdir(), "tarnel-ddcutil-"));
    await writeFile(path.join(programs, "level"), "70\n");
    await writeFile(
      path.join(programs, "ddcutil"),
      `#!/bin/sh
d=$(dirname "$0")
case "$1" in
  detect) printf 'Display 1\\n   I2C bus:  /dev/i2c-4\\n   Monitor:  DEL:DELL U2415:CFV9N7\\n' ;;
  getvcp) echo "VCP 10 C $(cat "$d/level") 100" ;;
  setvcp) echo "$3" > "$d/level" ;;
esac
`,
    );
    await chmod(path.join(programs, "ddcutil"), 0o755);
    bus = await startMockSystemBus([
      ["upower", "org.freedesktop.UPower"],
      ["networkmanager", nm],
      ["bluez5", "org.bluez"],
    ]);
    const up = "org.freedesktop.UPower";
    await bus.call(up, "/org/freedesktop/UPower/devices/DisplayDevice", `${mock}.UpdateProperties`,
      "org.freedesktop.UPower.Device", "{'Type': <uint32 2>, 'IsPresent': <true>, 'State': <uint32 2>, 'Percentage': <57.0>}");
    await bus.call(up, "/org/freedesktop/UPower", `${mock}.UpdateProperties`, up, "{'OnBattery': <true>}");
    const device = "/org/freedesktop/NetworkManager/Devices/wlan0";
    await bus.call(nm, "/org/freedesktop", `${mock}.AddWiFiDevice`, "wlan0", "wlan0", "30");
    for (const [id, ssid, strength] of [["ap1", "Rumah", "40"], ["ap2", "Rumah", "92"], ["ap3", "Kafe", "60"], ["ap4", "", "80"]])
      await bus.call(nm, "/org/freedesktop", `${mock}.AddAccessPoint`, device, id, ssid, "00:11:22:33:44:55", "2", "2412", "54000", strength, "0");
    await bus.call(nm, "/org/freedesktop", `${mock}.AddWiFiConnection`, device, "rumah", "Rumah", "wpa-psk");
    await bus.call("org.bluez", "/", "org.bluez.Mock.AddAdapter", "hci0", "laptop");
    for (const [address, name, cls, connected] of [
      ["1A:2B:3C:4D:5E:6F", "Buds Pro", "0x240404", "false"],
      ["00:00:00:00:00:AB", "Mouse", "0x002580", "true"],
    ]) {
      await bus.call("org.bluez", "/", "org.bluez.Mock.AddDevice", "hci0", address, name);
      await bus.call("org.bluez", "/", "org.bluez.Mock.PairDevice", "hci0", address, "0");
      const path = `/org/bluez/hci0/dev_${address.replaceAll(":", "_")}`;
      await bus.call("org.bluez", path, `${mock}.UpdateProperties`, "org.bluez.Device1",
        `{'Class': <uint32 ${cls}>, 'Connected': <${connected}>}`);
    }
    await bus.call("org.bluez", buds, `${mock}.AddProperties`, "org.bluez.Battery1", "{'Percentage': <byte 80>}");
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, {
      env: { DBUS_SYSTEM_BUS_ADDRESS: bus.address, PATH: `${programs}:${process.env.PATH ?? "/usr/bin:/bin"}` },
    });
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await bus?.close();
    if (programs) await rm(programs, { recursive: true, force: true });
  });

  it("reads and sets an external monitor's brightness through ddcutil", async () => {
    await app!.waitForOutput(/brightness \(ddcutil/);
    // The monitors are detected on a thread of their own: reads made before
    // the detection ends find none, as the page's next poll would not.
    const read = async () =>
      (await app!.evaluate<{ value: unknown }[]>("main", rawCalls([{ cmd: "get_display_brightness" }])))[0].value;
    await expect
      .poll(read, { timeout: 60_000, interval: 250 })
      .toEqual({ supported: true, level: 70, source: "external", name: "DELL U2415", reason: null });
    const [set] = await app!.evaluate<{ ok: boolean }[]>(
      "main",
      rawCalls([{ cmd: "set_display_brightness", args: { level: 40 } }]),
    );
    expect(set.ok).toBe(true);
    expect(await readFile(path.join(programs, "level"), "utf8")).toBe("40\n");
  });

  it("answers the status, radio, Wi-Fi and Bluetooth calls from the services", async () => {
    const connected = await app!.evaluate<{ ok: boolean }[]>("main", rawCalls([{ cmd: "wifi_connect", args: { ssid: "Rumah" } }]));
    expect(connected[0].ok).toBe(true);
    const seen = await app!.evaluate<{ reply: number; ok: boolean; value: unknown }[]>(
      "main",
      rawCalls([{ cmd: "system_status" }, { cmd: "system_radios" }, { cmd: "wifi_list" }, { cmd: "bluetooth_list" }]),
    );
    const byCall = Object.fromEntries(seen.map((s) => [s.reply, s]));
    expect(byCall[0]).toMatchObject({
      ok: true,
      value: { battery: { present: true, percent: 57, charging: false, plugged: false } },
    });
    expect(byCall[1].value).toMatchObject({
      wifiPresent: true,
      wifiOn: true,
      ssid: "Rumah",
      bluetoothPresent: true,
      bluetoothOn: true,
      bluetoothConnected: ["Mouse"],
    });
    expect(byCall[2].value).toEqual({
      connected: "Rumah",
      networks: [
        { ssid: "Rumah", signal: 92, saved: true, connected: true },
        { ssid: "Kafe", signal: 60, saved: false, connected: false },
      ],
    });
    expect(byCall[3].value).toEqual([
      { id: mouse, name: "Mouse", connected: true },
      { id: buds, name: "Buds Pro", connected: false },
    ]);
  });

  it("announces a headset that connects, with its battery", async () => {
    await app!.evaluate("main", recordEvent("headset-connected", "__headsetSeen"));
    const started = await app!.evaluate<{ ok: boolean }[]>(
      "main",
      rawCalls([{ cmd: "plugin:event|listen", args: { event: "headset-connected" } }, { cmd: "headset_watch_start" }]),
    );
    expect(started.map((s) => s.ok)).toEqual([true, true]);
    // The watcher's first pass is silent, and the page cannot see when it
    // ran: a connect it swallowed is undone and made again.
    const heard = JSON.stringify([{ name: "Buds Pro", address: "1A2B3C4D5E6F" }]);
    const setConnected = (on: boolean) =>
      bus.call("org.bluez", buds, `${mock}.UpdateProperties`, "org.bluez.Device1", `{'Connected': <${on}>}`);
    for (let attempt = 0; ; attempt++) {
      await setConnected(true);
      try {
        await app!.waitFor("main", "JSON.stringify(window.__headsetSeen)", heard, 15_000);
        break;
      } catch (err) {
        if (attempt >= 4) throw err;
        await setConnected(false);
      }
    }
    const [battery] = await app!.evaluate<{ value: unknown }[]>(
      "main",
      rawCalls([{ cmd: "headset_battery", args: { name: "Buds Pro", address: "1A2B3C4D5E6F" } }]),
    );
    expect(battery.value).toBe(80);
  }, 120_000);
});
