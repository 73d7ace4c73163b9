// The status features of the page in the real executable under Xvfb, on a
// simulated machine: a charger plugged in shows the charging notice in the
// tarnel and plays the charging sound; the quick menu shows the machine's
// battery and network, and its Wi-Fi tile switches the simulated radio; a
// headset that connects shows its notice, first in the compact shape, then
// expanded with its battery. The test makes each change to the machine once
// it has seen that the page and the executable hold the state before it, so
// a slow machine is never behind a clock.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, screenShot, sleep, TARNEL_WIDTH, until, xdotool } from "../helpers";
import { nativeExecutable, rawCalls, startWithScenario, type NativeApp } from "../native";
import { LAPTOP_DEVICES, MOUSE } from "./laptop";
import { bothReadUnplugged, recordPowerReaders } from "../powerReaders";

const exe = nativeExecutable();

const scenario = {
  monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
  audio: { volume: 0.4, muted: false },
  devices: {
    ...LAPTOP_DEVICES,
    bluetooth: [MOUSE, { id: "BTHENUM#buds", name: "Buds Pro", class: 4, address: "1A2B3C4D5E6F", connected: false, battery: 64 }],
  },
};

// Page code that records the source of every media element played.
const RECORD_PLAYS = `(() => {
  window.__played = [];
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    window.__played.push(this.src);
    return play.call(this);
  };
  return true;
})()`;

// Page code that records every state of the heads-up notice the page shows,
// on every frame and every change to the page: a notice lasts a few seconds
// by design, which polling from outside can miss on a loaded machine.
const RECORD_NOTICES = `(() => {
  window.__notices = [];
  const look = () => {
    const hud = document.querySelector("[data-battery-hud]");
    const frame = document.querySelector("[data-tarnel-content]");
    const seen = {
      kind: hud ? hud.dataset.batteryHud : null,
      text: hud ? hud.textContent : null,
      ring: document.querySelector("[data-ring-figure]")?.textContent ?? null,
      // The compact headset notice keeps a spacer between its picture and ring.
      compact: !!document.querySelector("[data-headset-hud] > span"),
      width: frame ? Math.round(frame.getBoundingClientRect().width) : null,
    };
    const last = window.__notices[window.__notices.length - 1];
    if (!last || JSON.stringify(last) !== JSON.stringify(seen)) {
      if (window.__notices.length > 5000) window.__notices.splice(0, 1000);
      window.__notices.push(seen);
    }
  };
  const frame = () => {
    look();
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  return true;
})()`;

describe.skipIf(!exe)("status features of the page on the simulated machine", () => {
  let app: NativeApp;
  beforeAll(async () => {
    app = await startWithScenario(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, scenario, { compositor: true });
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
    await app.evaluate("main", RECORD_PLAYS);
    await recordPowerReaders(app);
    await app.evaluate("main", RECORD_NOTICES);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("shows the charging notice with its sound when the charger is plugged in", async () => {
    // Unplugged at first: no notice, no sound.
    expect(await app.evaluate("main", "document.querySelector('[data-battery-hud]') === null")).toBe(true);
    // The notice and the sound each follow a reader of their own.
    await bothReadUnplugged(app);
    expect(await app.evaluate("main", "window.__played.length")).toBe(0);

    await app.world({ devices: { power: { acLine: 1, batteryFlag: 8, percent: 58 } } });
    await app.waitFor("main", "window.__notices.some((n) => n.kind === 'charging' && n.text === 'Charging58%')", true);
    await app.waitFor("main", "window.__played.some((s) => s.includes('charging'))", true);
    await sleep(500);
    await screenShot(app, "native-status-charging.png", { crop: "520x90+380+0" });
    // The notice goes by itself after its time.
    await app.waitFor("main", "document.querySelector('[data-battery-hud]') === null", true);
    const [power] = await app.evaluate<{ value: unknown }[]>("main", rawCalls([{ cmd: "power_status" }]));
    expect(power.value).toEqual({ present: true, percent: 58, charging: true, plugged: true });
  });

  it("shows the battery and network in the quick menu, and its Wi-Fi tile reaches the radio", async () => {
    await app.waitFor("main", TARNEL_WIDTH, 60);
    await clickOn(app, "[data-tarnel-content]");
    await app.waitFor("main", "!!document.querySelector('[data-menu-home] [data-status-row]')", true);
    await app.waitFor("main", "document.querySelector('[data-battery-tile]')?.getAttribute('data-tip') ?? null", "Battery 58% (charging)");
    // The Wi-Fi chip carries the network's name (its label slides out after a moment).
    await app.waitFor("main", "[...document.querySelectorAll('[data-radio-chip]')].map((c) => c.textContent).join('|')", "Mouse|Rumah");
    await sleep(900);
    await screenShot(app, "native-status-menu.png", { crop: "520x420+380+0" });

    await clickOn(app, '[data-menu-home] button[aria-label^="Wi-Fi ("]');
    await app.waitFor("main", "[...document.querySelectorAll('[data-radio-chip]')].length", 1);
    const radios = async () => (await app.evaluate<{ value: { wifiOn: boolean } }[]>("main", rawCalls([{ cmd: "system_radios" }])))[0].value;
    expect((await radios()).wifiOn).toBe(false);
    await clickOn(app, '[data-menu-home] button[aria-label^="Wi-Fi ("]');
    await app.waitFor("main", "[...document.querySelectorAll('[data-radio-chip]')].length", 2);
    expect((await radios()).wifiOn).toBe(true);
    await xdotool(app, "key", "Escape");
    await app.waitFor("main", TARNEL_WIDTH, 60);
  });

  it("shows a headset that connects, with its battery, compact and then expanded", async () => {
    // The watcher announces only a headset it saw disconnected first.
    await until(() => app.world(), (f) => f.bluetoothWatched.includes("BTHENUM#buds"));
    await app.evaluate("main", "(window.__notices = [], true)");
    await app.world({ devices: { bluetooth: { id: "BTHENUM#buds", connected: true } } });
    // The pill phase in the compact shape, then the expanded notice with the battery read.
    const compact = "window.__notices.findIndex((n) => n.kind === 'headset' && n.compact && n.width < 300)";
    await app.waitFor("main", `${compact} >= 0`, true);
    await app.waitFor(
      "main",
      `window.__notices.some((n, i) => i > ${compact} && n.kind === 'headset' && !n.compact && n.width === 310 && n.ring === '64')`,
      true,
    );
    await sleep(700);
    await screenShot(app, "native-status-headset.png", { crop: "520x90+380+0" });
    await app.waitFor("main", "document.querySelector('[data-battery-hud]') === null", true);
  });
});
