// The setup sequence of the real executable: a first start with no settings
// file, and a tray-menu toggle that goes through the settings apply.
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sleep, until } from "../helpers";
import { IDENTIFIER, nativeExecutable, startNative, type NativeApp } from "../native";

const exe = nativeExecutable();

describe.skipIf(!exe)("the first start", () => {
  let app: NativeApp;
  const settingsFile = () => path.join(app.home, "config", IDENTIFIER, "settings.json");
  const readSettings = () => JSON.parse(readFileSync(settingsFile(), "utf8")) as Record<string, unknown>;

  beforeAll(async () => {
    app = await startNative(exe!);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("writes the defaults, hides the tarnel and opens the settings window", async () => {
    let labels: string[] = [];
    for (let i = 0; i < 100 && !labels.includes("settings"); i++) {
      labels = (await app.windows()).filter((w) => w.visible).map((w) => w.label);
      await sleep(100);
    }
    expect(labels).toEqual(["settings"]); // `main` hidden: the defaults have the tarnel off
    const saved = readSettings();
    expect(Object.keys(saved)).toHaveLength(30);
    expect(saved.tarnelEnabled).toBe(false);
    expect(saved.fileSounds).toBe(true);
    expect(readFileSync(settingsFile(), "utf8")).toMatch(/^\{\n {2}"appTheme": "dark",\n/);
  });

  it("applies tray toggles to settings.json and to the running tarnel", async () => {
    await app.chooseMenu("tarnel_sounds_toggle");
    await until(() => readSettings().fileSounds, (v) => v === false).catch(() => undefined);
    expect(readSettings().fileSounds).toBe(false);

    await app.chooseMenu("tarnel_toggle");
    await until(() => readSettings().tarnelEnabled, (v) => v === true).catch(() => undefined);
    expect(readSettings().tarnelEnabled).toBe(true);
    await app.waitForWindow("main", (w) => w.visible);
  });
});
