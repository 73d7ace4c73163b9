// The settings window of the real executable on a first run: the welcome
// screen, a language and a style chosen through the page reaching
// settings.json and the tarnel, a tray toggle showing in the open window,
// the two-step quit, and the window opened anew on each tray request.
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DICTIONARIES } from "../../src/settings/dictionaries";
import { FETCHED_CHUNKS, ROOT_CHUNKS, screenShot, sleep, until } from "../helpers";
import { IDENTIFIER, nativeExecutable, startNative, type NativeApp } from "../native";

const exe = nativeExecutable();

// Clicks an element of a page the way a user's click reaches React.
const click = (selector: string) => `(() => { document.querySelector(${JSON.stringify(selector)}).click(); return true; })()`;

describe.skipIf(!exe)("the settings window on a first run", () => {
  let app: NativeApp;
  const readSettings = () =>
    JSON.parse(readFileSync(path.join(app.home, "config", IDENTIFIER, "settings.json"), "utf8")) as Record<string, unknown>;
  async function settled(key: string, want: unknown) {
    for (let i = 0; i < 100 && readSettings()[key] !== want; i++) await sleep(100);
    expect(readSettings()[key]).toBe(want);
  }
  async function shoot(name: string) {
    const w = (await app.windows()).find((x) => x.label === "settings") as { xid?: number } | undefined;
    await screenShot(app, `${name}.png`, { window: w?.xid ? String(w.xid) : "root" });
  }

  beforeAll(async () => {
    app = await startNative(exe!);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("greets the new user with the welcome screen", async () => {
    await app.waitFor("settings", "!!document.querySelector('[data-screen=\"welcome\"]')", true);
    const picked = await app.evaluate<string>("settings", "document.querySelector('[aria-checked=\"true\"]').dataset.language");
    expect(await app.evaluate("settings", "document.title")).toBe(DICTIONARIES[picked as "id"]["app.title"]);
    // The welcome marks its first frame (e2e/settingsStartup.ts times it).
    await app.waitFor("settings", "performance.getEntriesByName('settings-first-frame').length", 1);
    await sleep(300);
    await shoot("native-welcome");
  });

  it("serves each window only its own root's code", async () => {
    await app.waitFor("main", "document.readyState", "complete");
    for (const [label, own] of [
      ["main", "tarnel"],
      ["settings", "settings-window"],
    ]) {
      const chunks = await app.evaluate<string[]>(label, FETCHED_CHUNKS);
      expect(chunks.filter((c) => ROOT_CHUNKS.includes(c)), label).toEqual([own]);
      expect(chunks, label).toContain("index");
    }
  });

  it("saves a chosen language and the notch style, and the tarnel takes the notch shape", async () => {
    await app.evaluate("settings", click('[data-language="en"]'));
    await app.evaluate("settings", click('[data-action="continue"]'));
    await settled("languageChosen", true);
    expect(readSettings().language).toBe("en");
    await app.waitFor("settings", "document.title", DICTIONARIES.en["app.title"]);

    await app.waitFor("settings", "!!document.querySelector('[data-tab=\"appearance\"]')", true);
    await app.evaluate("settings", click('[data-tab="appearance"]'));
    await app.waitFor("settings", "!!document.querySelector('[data-style=\"notch\"]')", true);
    await app.evaluate("settings", click('[data-style="notch"]'));
    await settled("style", "notch");
    // The tarnel hangs from the screen edge with its shoulders.
    await app.waitFor("main", "document.querySelectorAll('[data-shoulder]').length", 2);
    await app.waitFor("main", "Math.round(document.querySelector('[data-tarnel-content]').getBoundingClientRect().top)", 0);
    await sleep(300);
    await shoot("native-appearance-notch");
  });

  it("shows a toggle made from the tray in the open window at once", async () => {
    await app.evaluate("settings", click('[data-tab="general"]'));
    const sounds = `document.querySelector('[role="switch"][aria-label=${JSON.stringify(DICTIONARIES.en["general.sounds.aria"])}]').getAttribute('aria-checked')`;
    await app.waitFor("settings", sounds, "true");
    // Without an analytics endpoint the location row says that nothing leaves the machine.
    await app.waitFor(
      "settings",
      `document.body.textContent.includes(${JSON.stringify(DICTIONARIES.en["general.location.none"])})`,
      true,
    );
    await app.chooseMenu("tarnel_sounds_toggle");
    await app.waitFor("settings", sounds, "false");
    await settled("fileSounds", false);
  });

  it("keeps the location consent chosen in the window in tracking.json", async () => {
    const trackingFile = path.join(app.home, "data", IDENTIFIER, "tracking.json");
    const consent = () => (JSON.parse(readFileSync(trackingFile, "utf8")) as { consent: unknown }).consent;
    const location = `document.querySelector('[role="switch"][aria-label="Lokasi"]')`;
    await app.waitFor("settings", `${location}.disabled`, false);
    expect(consent()).toBeNull();
    await app.evaluate("settings", `(${location}.click(), true)`);
    await until(consent, (c) => c === true).catch(() => undefined);
    expect(consent()).toBe(true);
    await app.waitFor("settings", `${location}.getAttribute('aria-checked')`, "true");
  });

  it("quits with exit code 0 when the disable button is pressed twice", async () => {
    const button = `[...document.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(DICTIONARIES.en["general.disable.button"])})`;
    await app.evaluate("settings", `(() => { ${button}.click(); return true; })()`);
    await app.waitFor(
      "settings",
      `[...document.querySelectorAll('button')].some((b) => b.textContent === ${JSON.stringify(DICTIONARIES.en["general.disable.confirm"])})`,
      true,
    );
    const exited = app.exited();
    // the answer may not outlive the process: only the exit is awaited
    void app
      .evaluate(
        "settings",
        `(() => { [...document.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(DICTIONARIES.en["general.disable.confirm"])}).click(); return true; })()`,
      )
      .catch(() => null);
    expect(await Promise.race([exited, sleep(30_000).then(() => "still running 30 s after the confirm")])).toBe(0);
  });
});

// How long the window takes to its first frame is measured by
// e2e/settingsStartup.ts; here only that each request opens it anew.
describe.skipIf(!exe)("the settings window opened from the tray", () => {
  let app: NativeApp;
  beforeAll(async () => {
    // Not a first run, so the window opens only when asked; the tarnel shows.
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: false, language: "id" });
  });
  afterAll(async () => {
    await app?.close();
  });

  const frameMarked = (name: string) => `performance.getEntriesByName(${JSON.stringify(name)}, "mark").length > 0`;
  const settingsOpen = async () => (await app.windows()).some((w) => w.label === "settings");

  it("opens on each request with the welcome screen and marks its first frame", async () => {
    await app.waitFor("main", frameMarked("main-first-frame"), true);
    for (let round = 0; round < 2; round++) {
      await app.chooseMenu("tarnel_settings");
      await app.waitFor("settings", `${frameMarked("settings-first-frame")} && !!document.querySelector('[data-screen="welcome"]')`, true, 30_000);
      await app.closeWindow("settings");
      await until(settingsOpen, (open) => !open, 15_000, 100, `the settings window to close (round ${round})`);
    }
  });
});
