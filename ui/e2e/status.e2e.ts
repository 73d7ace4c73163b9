// The status views in Chromium with the fake shell: the status row, the
// toggles and lists, both sliders dragged with the pointer, the volume
// notice, and every battery and headset notice in both forms.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser } from "./browser";
import { openHarness, pageShot, restingBox, serveHarness, until, type Harness } from "./helpers";

const REPLIES = {
  system_status: { battery: { present: true, percent: 57, charging: true, plugged: true }, net: { down: 0, up: 0 } },
  system_radios: {
    wifiPresent: true,
    wifiOn: true,
    ssid: "Rumah",
    bluetoothPresent: true,
    bluetoothOn: true,
    bluetoothConnected: ["Buds Pro", "Mouse", "Keys"],
    airplane: false,
  },
  system_volume_get: { supported: true, level: 40, muted: false },
  get_display_brightness: { supported: true, level: 70, source: "external", reason: null },
  wifi_list: {
    connected: "Rumah",
    networks: [
      { ssid: "Rumah", signal: 92, saved: true, connected: true },
      { ssid: "Kantor", signal: 60, saved: true, connected: false },
      { ssid: "Kafe", signal: 30, saved: false, connected: false },
    ],
  },
  bluetooth_list: [
    { id: "a", name: "Mouse", connected: true },
    { id: "b", name: "Buds Pro", connected: false },
  ],
};

let browser: Browser;
let harness: Harness;
beforeAll(async () => {
  browser = await launchBrowser();
  harness = await serveHarness();
});
afterAll(async () => {
  await harness?.close();
  await browser?.close();
});

const open = () =>
  openHarness(browser, harness.url("status"), { viewport: { width: 840, height: 860 }, replies: REPLIES, ready: "[data-status-row]" });
const calls = (page: Page, cmd: string) => page.evaluate((c) => window.__TARNEL_FAKE__!.callsOf(c), cmd);

describe("status views", () => {
  it("shows the status row, the lists, and switches the radios", async () => {
    const { page, errors, close } = await open();
    try {
      const row = page.locator('[data-case="status-row"]');

      await row.locator("[data-battery-tile]").waitFor();
      expect(await row.locator("[data-battery-tile]").getAttribute("data-tip")).toBe("Baterai 57% (mengisi)");
      // The Wi-Fi label shows first; the Bluetooth one after it.
      await expect.poll(() => row.innerText()).toContain("Rumah");
      await pageShot(page, "status-row-wifi.png", '[data-case="status-row"]');
      await expect.poll(() => row.innerText()).toContain("Buds Pro +2");
      await pageShot(page, "status-row-bluetooth.png", '[data-case="status-row"]');

      const wifi = page.locator('[data-case="wifi"]');
      await wifi.locator('[data-network-row="Kafe"]').waitFor();
      await pageShot(page, "status-wifi.png", '[data-case="wifi"]');
      // A refusal that names what was looked for reads whole under the list.
      const refusal = "No settings program found: gnome-control-center, systemsettings, nm-connection-editor";
      await page.evaluate((text) => window.__TARNEL_FAKE__!.fail("system_open_page", text), refusal);
      await wifi.locator('[data-network-row="Kafe"]').click();
      await expect(calls(page, "system_open_page")).resolves.toEqual([{ page: "wifi" }]);
      const error = wifi.locator("[data-wifi-error]");
      await expect.poll(() => error.textContent()).toBe(refusal);
      expect(await error.evaluate((e) => e.scrollHeight <= e.clientHeight && e.scrollWidth <= e.clientWidth)).toBe(true);
      await pageShot(page, "status-wifi-refused.png", '[data-case="wifi"]');
      await page.locator('[data-case="bluetooth"] [data-network-row="Mouse"]').waitFor();
      await pageShot(page, "status-bluetooth.png", '[data-case="bluetooth"]');

      // Each switch reaches its command and shows the new state at once.
      // The simulated radios follow the switches.
      await page.evaluate((radios) => {
        const fake = window.__TARNEL_FAKE__!;
        const state = { ...radios };
        fake.handle("system_radios", () => state);
        fake.handle("system_radio_set", (a) => {
          if (a.kind === "wifi") Object.assign(state, { wifiOn: a.on, ssid: a.on ? "Rumah" : null });
          else Object.assign(state, { bluetoothOn: a.on, bluetoothConnected: a.on ? state.bluetoothConnected : [] });
          return null;
        });
      }, REPLIES.system_radios);
      await wifi.getByRole("switch", { name: "Matikan Wi-Fi" }).click();
      await wifi.getByText("Wi-Fi mati").waitFor();
      await page.locator('[data-case="bluetooth"]').getByRole("switch", { name: "Matikan Bluetooth" }).click();
      await page.locator('[data-case="bluetooth"]').getByText("Bluetooth mati").waitFor();
      await expect(calls(page, "system_radio_set")).resolves.toEqual([
        { kind: "wifi", on: false },
        { kind: "bluetooth", on: false },
      ]);
      await pageShot(page, "status-radios-off.png");
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  // Each radio label as it opens: whole (no ellipsis, not cut by its box or
  // the row), its icon unsqueezed, and no chip over the date.
  const RADIO_LABEL = `(name) => {
    const row = document.querySelector('[data-case="status-row"] [data-status-row]');
    const text = [...row.querySelectorAll('[data-radio-chip] span span')].find((e) => e.textContent === name);
    if (!text) return null;
    const box = text.parentElement.getBoundingClientRect(), r = row.getBoundingClientRect();
    const date = row.children[1].getBoundingClientRect();
    const chips = [...row.querySelectorAll('[data-radio-chip], [data-battery-tile]')].map((c) => c.getBoundingClientRect());
    return {
      whole: text.scrollWidth <= text.clientWidth && box.width >= text.scrollWidth - 0.5 && box.right <= r.right + 0.5,
      opaque: getComputedStyle(text.parentElement).opacity === "1",
      icons: [...row.querySelectorAll('[data-radio-chip] img')].map((i) => Math.round(i.getBoundingClientRect().width)),
      overDate: chips.some((c) => c.left < date.right && c.right > date.left),
    };
  }`;

  it("shows each radio name whole beside the other chips at the menu's width", async () => {
    const { page, errors, close } = await open();
    try {
      // the Bluetooth chip comes first; hovering holds a label open
      for (const [name, chip] of [
        ["Rumah", 1],
        ["Buds Pro +2", 0],
      ] as const) {
        await page.locator('[data-case="status-row"] [data-radio-chip]').nth(chip).hover();
        const seen = await until(
          () => page.evaluate(`(${RADIO_LABEL})(${JSON.stringify(name)})`) as Promise<Record<string, unknown> | null>,
          (v) => v?.whole === true && v.opaque === true,
          10_000,
          50,
          `${name} shown whole`,
        );
        expect(seen).toEqual({ whole: true, opaque: true, icons: [13, 13], overDate: false });
        await pageShot(page, `status-row-${name.split(" ")[0].toLowerCase()}-whole.png`, '[data-case="status-row"]');
      }
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("drags both sliders with the pointer and steps the volume notice", async () => {
    const { page, errors, close } = await open();
    try {
      // The simulated endpoint keeps the level it is given.
      await page.evaluate(() => {
        const fake = window.__TARNEL_FAKE__!;
        const v = { supported: true, level: 40, muted: false };
        fake.handle("system_volume_get", () => v);
        fake.handle("system_volume_set", (a) => void (v.level = a.level as number));
      });
      const sliders = page.locator('[data-case="sliders"] [role="slider"]');
      for (const [i, from, to] of [
        [0, 0.5, 0.1],
        [1, 0.5, 0.8],
      ] as const) {
        const box = (await restingBox(sliders.nth(i)))!;
        const x = box.x + box.width / 2;
        await page.mouse.move(x, box.y + box.height * from);
        await page.mouse.down();
        for (let k = 1; k <= 10; k++) await page.mouse.move(x, box.y + box.height * (from + ((to - from) * k) / 10));
        await page.mouse.up();
      }
      // Brightness was dragged up 40 % from 70; volume down 30 % from 40.
      // The first step only starts the drag (no jump), so volume ends at 13.
      const lastLevel = async (cmd: string) => ((await calls(page, cmd)).at(-1) as { level: number } | undefined)?.level;
      await expect.poll(async () => [await lastLevel("set_display_brightness"), await lastLevel("system_volume_set")]).toEqual([100, 13]);
      await pageShot(page, "status-sliders.png", '[data-case="sliders"]');

      const hud = page.locator('[data-case="volume-hud"] [data-vol-hud]');
      await hud.hover();
      await page.mouse.wheel(0, -100);
      await expect.poll(async () => (await calls(page, "system_volume_set")).at(-1)).toEqual({ level: 18 });
      await expect.poll(() => hud.getByRole("slider").getAttribute("aria-valuenow")).toBe("18");
      await pageShot(page, "status-volume-hud.png", '[data-case="volume-hud"]');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("draws every notice in both forms; only the low one can be tapped", async () => {
    const { page, errors, close } = await open();
    try {
      await page.waitForTimeout(1500);
      await pageShot(page, "status-notices.png");
      for (const name of ["charging", "low", "saver", "headset"])
        for (const form of ["compact", "expanded"]) await pageShot(page, `hud-${name}-${form}.png`, `[data-case="${name}-${form}"]`);
      await expect(page.locator('[data-case="saver-expanded"] button').isDisabled()).resolves.toBe(true);
      await page.locator('[data-case="low-expanded"] button').click();
      await expect.poll(() => page.evaluate(() => window.__TARNEL_FAKE__!.emitted.map((e) => e.event))).toEqual(["hud-tap"]);
      const ring = page.locator('[data-case="headset-expanded"] [data-ring-figure]');
      await expect.poll(() => ring.innerText()).toBe("64");
      await expect(page.locator('[data-case="headset-pending-expanded"] [data-ring-spinner]').count()).resolves.toBe(1);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
