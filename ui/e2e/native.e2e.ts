// The real executable under Xvfb: the tarnel page reads the stored settings
// at start and follows every "settings-changed" announcement.
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { onDisplay } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";
import { children } from "./processCost";

const exe = nativeExecutable();

describe.skipIf(!exe)("the executable's pages", () => {
  let app: NativeApp;
  beforeAll(async () => {
    // Not "en": that is the document's own lang before the page mounts.
    app = await startNative(exe!, { language: "es", languageChosen: true, tarnelEnabled: true });
  });
  afterAll(async () => {
    await app?.close();
  });

  it("the main page takes the stored language from settings_get", async () => {
    await app.waitFor("main", "document.documentElement.lang", "es");
    expect(await app.evaluate("main", "document.documentElement.getAttribute('dir')")).toBeNull();
  });

  it("lays its boxes out in the families a Linux desktop can have, none of Apple's or Microsoft's", async () => {
    await app.waitFor("main", `performance.getEntriesByName("main-first-frame").length > 0`, true);
    const family = await app.evaluate<string>("main", "getComputedStyle(document.documentElement).fontFamily");
    expect(family).toContain("Arial");
    expect(family).not.toMatch(/apple-system|BlinkMacSystemFont|Segoe UI|Helvetica Neue/);
  });

  // The tests run WebKit without compositing; there GDK's own GL is off, and
  // its GLX vendor library, which opening the display loaded with the GL
  // driver behind it, is not in the process.
  it("opens the display without GDK's GL where WebKit draws without compositing", async () => {
    await app.waitFor("main", `performance.getEntriesByName("main-first-frame").length > 0`, true);
    expect(readFileSync(`/proc/${app.pid}/maps`, "utf8")).not.toMatch(/libGLX_\w+\.so/);
  });

  it("the main page follows settings-changed after a save", async () => {
    // Saved through the raw bridge protocol: the reply's id is unknown to the
    // page, so only the announcement can change what it shows.
    await app.evaluate(
      "main",
      `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
         { id: 2147483000, cmd: "settings_save", args: { settings: { language: "ar" } } })), true)`,
    );
    await app.waitFor("main", "document.documentElement.lang", "ar");
    expect(await app.evaluate("main", "document.documentElement.getAttribute('dir')")).toBeNull();
  });
});

describe.skipIf(!exe)("the executable's first run", () => {
  let app: NativeApp;
  beforeAll(async () => {
    app = await startNative(exe!);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("gives the settings window the stored theme and follows a change of it", async () => {
    await app.waitFor("settings", "document.readyState", "complete");
    const settings = (await app.windows()).find((w) => w.label === "settings") as { xid: number } | undefined;
    expect(settings).toBeDefined();
    // What the window manager reads for the frame.
    const variant = async () =>
      (
        await promisify(execFile)("xprop", ["-id", String(settings!.xid), "_GTK_THEME_VARIANT"], {
          env: onDisplay(app),
        })
      ).stdout.trim();
    const save = (theme: string) =>
      app.evaluate(
        "settings",
        `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
           { id: 2147483100, cmd: "settings_save", args: { settings: { appTheme: "${theme}" } } })), true)`,
      );
    // The shell sets the variant once the window is mapped and again after GTK
    // rewrites it, so each reading waits for the value it expects.
    const variantBecomes = async (theme: string) => {
      const deadline = Date.now() + 15_000;
      while (!(await variant()).includes(`"${theme}"`) && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 50));
      expect(await variant()).toBe(`_GTK_THEME_VARIANT(UTF8_STRING) = "${theme}"`);
    };
    await variantBecomes("dark");
    await save("light");
    await variantBecomes("light");
    await save("dark");
    await variantBecomes("dark");
  });

  it("runs both windows' pages in one web process", async () => {
    // Each page gets its own window's scripts. (A view whose page has not
    // started loading yet shows an empty document that also reads "complete".)
    await app.waitFor("settings", "window.__TARNEL_LABEL__", "settings");
    await app.waitFor("main", "window.__TARNEL_LABEL__", "main");
    const name = (pid: number) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      } catch {
        return ""; // ended meanwhile
      }
    };
    expect(children(app.pid).filter((pid) => name(pid).startsWith("WebKitWebProces"))).toHaveLength(1);
  });

  it("opens the settings window, which alone turns right to left for Arabic", async () => {
    await app.waitFor("settings", "document.documentElement.getAttribute('dir')", "ltr");
    await app.waitFor("main", "document.documentElement.lang", "id");
    await app.evaluate(
      "settings",
      `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
         { id: 2147483000, cmd: "settings_save", args: { settings: { language: "ar", languageChosen: true } } })), true)`,
    );
    await app.waitFor("settings", "document.documentElement.getAttribute('dir')", "rtl");
    await app.waitFor("main", "document.documentElement.lang", "ar");
    expect(await app.evaluate("main", "document.documentElement.getAttribute('dir')")).toBeNull();
  });
});
