// The prayer view in the real executable under Xvfb: the page's own fetch from
// our scheme reaches a loopback stub named by the deployment's environment
// (CORS, secure context), the web view's location request reaches the shell's
// permission rule and, with no location service here, fails so the IP path
// runs; the sky draws while it shows, and no frames once the menu closes.
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { nativeExecutable, startNative, type NativeApp } from "./native";
import { ENDLESS_MAX_MS, startStubs, stubEnvironment } from "./prayerStubs";
import { residentBytes, webProcessIds } from "./processCost";
import { COUNT_FRAMES, FRAMES_COUNTED, steady, TARNEL_RECT, TARNEL_WIDTH, until } from "./helpers";

const exe = nativeExecutable();
const run = promisify(execFile);
const shots = process.env.TARNEL_SHOTS ?? path.join(tmpdir(), "tarnel-shots");
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe.skipIf(!exe)("the prayer view in the real executable", () => {
  let app: NativeApp | undefined;
  let stubs: Awaited<ReturnType<typeof startStubs>>;
  beforeAll(async () => {
    stubs = await startStubs();
    // A place where it is midday now, with the computed times (no calendar),
    // so the sky is at rest: no stars, no weather.
    const now = new Date();
    const lng = Math.round((12 - now.getUTCHours() - now.getUTCMinutes() / 60) * 15);
    stubs.state.ip = { lat: 0, lng: ((lng + 540) % 360) - 180, city: "Noonville" };
    stubs.state.calendar = "fail";
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { env: stubEnvironment(stubs.url) });
  });
  afterAll(async () => {
    await app?.close();
    await stubs?.close();
  });

  it("fetches the services from our scheme and asks for the location through the shell's rule", async () => {
    const a = app!;
    await a.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    const page = await a.evaluate<{ protocol: string; secure: boolean }>(
      "main",
      "({ protocol: location.protocol, secure: window.isSecureContext })",
    );
    expect(page.secure).toBe(true);
    // The page's fetch from our scheme reaches the loopback stub.
    const weather = await a.evaluate<number>(
      "main",
      `fetch(${JSON.stringify(stubs.url)} + "/v1/forecast?latitude=-6.21&longitude=106.85").then((r) => r.json()).then((j) => j.current.temperature_2m)`,
    );
    expect(weather).toBe(27.6);
    // Granted to our page: with no location service the answer is "unavailable" or a
    // time-out, never "denied".
    const geo = await a.evaluate<string>(
      "main",
      `new Promise((r) => navigator.geolocation.getCurrentPosition(() => r("position"), (e) => r("error " + e.code), { timeout: 8000 }))`,
    );
    console.log(`geolocation in the web view (${page.protocol}): ${geo}`);
    expect(geo).not.toBe("error 1");
  });

  // How fast the sky draws and what the web process spends on it is measured
  // beside the closed menu by e2e/skyCost.ts.
  it("shows the network estimate, draws the sky while it shows and asks for no frame once closed", async () => {
    const a = app!;
    await a.waitFor("main", TARNEL_WIDTH, 60);
    await a.evaluate("main", "(document.querySelector('[data-tarnel-content]').click(), true)");
    const prayerButton = `document.querySelector('[data-menu-home] button[aria-label="Prayer Times"]')`;
    await a.waitFor("main", `!!${prayerButton}`, true);
    await a.evaluate("main", `(${prayerButton}.click(), true)`);
    await a.waitFor("main", "!!document.querySelector('[data-prayer-view]')", true);
    // no location service: GPS fails, the default place gives way to the IP estimate
    // (marked as the estimate: the calendar fails here)
    await a.waitFor("main", "document.querySelector('[data-testid=prayer-location]')?.innerText.trim()", "Noonville · loading", 30_000);
    await a.waitFor("main", "document.querySelector('[data-testid=prayer-temp]')?.innerText", "28°C", 15_000);
    await sleep(1500);
    mkdirSync(shots, { recursive: true });
    await run("/usr/bin/import", ["-window", "root", path.join(shots, "native-prayer.png")], { env: { ...process.env, DISPLAY: a.display } });

    const frames = () => a.evaluate<number>("main", "document.querySelector('[data-prayer-view]').skyEngine.frames");
    const f0 = await frames();
    await until(frames, (f) => f > f0, 15_000, 100, `the sky to draw a frame after its frame ${f0}`);

    await a.evaluate("main", "(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true)");
    await a.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    // Without compositing (as the harness runs WebKit) the shell renews the
    // page's surface once the shrunk shape has settled, by making the view a
    // pixel shorter and then whole again: the page sees both resizes and
    // measures its shape for a few frames after each.
    await a.evaluate("main", "(window.__resizes = 0, window.addEventListener('resize', () => window.__resizes++), true)");
    await a.evaluate("main", "(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true)");
    await a.waitFor("main", "!!document.querySelector('[data-menu-view]')", false);
    // the shape's closing motion and the surface's renewal are over before frames are counted
    await a.waitFor("main", TARNEL_WIDTH, 60);
    await a.waitFor("main", "window.__resizes >= 2", true, 30_000);
    await steady(() => a.evaluate("main", TARNEL_RECT));
    // the measuring after the last resize has come to rest: no frame for a while
    await a.evaluate("main", COUNT_FRAMES);
    await steady(() => a.evaluate<number>("main", FRAMES_COUNTED), 150);
    await a.evaluate("main", COUNT_FRAMES);
    // nothing may ask for a frame: a quiet while, then the count
    await sleep(3000);
    expect(await a.evaluate<number>("main", FRAMES_COUNTED)).toBe(0);
  });
});

// A calendar service whose body never ends: the page gives up at its bound,
// and the load itself must end there, or the web view's network process
// reads on without end (docs/engine-notes.md, the shared fetch worker).
describe.skipIf(!exe)("an endless calendar body in the real executable", () => {
  let app: NativeApp | undefined;
  let stubs: Awaited<ReturnType<typeof startStubs>>;
  beforeAll(async () => {
    stubs = await startStubs();
    stubs.state.calendar = "endless";
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { env: stubEnvironment(stubs.url) });
  });
  afterAll(async () => {
    await app?.close();
    await stubs?.close();
  });

  it("closes the endless body itself, before the server ends it", async () => {
    const a = app!;
    await a.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    const network = () => webProcessIds(a.home, "WebKitNetworkPr");
    const rss = () => network().reduce((sum, pid) => sum + residentBytes(pid), 0);
    const before = rss();
    await a.evaluate("main", "(document.querySelector('[data-tarnel-content]').click(), true)");
    const prayerButton = `document.querySelector('[data-menu-home] button[aria-label="Prayer Times"]')`;
    await a.waitFor("main", `!!${prayerButton}`, true);
    await a.evaluate("main", `(${prayerButton}.click(), true)`);
    await until(() => stubs.state.endless.length, (n) => n > 0, 30_000, 100, "a calendar request");
    // Every calendar answer is closed by the client, not ended by the stub.
    const answers = await until(
      () => stubs.state.endless,
      (e) => e.length > 0 && e.every((r) => r.closed || r.ended),
      ENDLESS_MAX_MS + 10_000,
      100,
      "the client to close every endless calendar answer",
    );
    const peak = rss();
    const mib = (n: number) => (n / 1024 ** 2).toFixed(1);
    // What arrived past the page's 512 KiB is how long the cancel took to get
    // through: a measurement, printed (docs/engine-notes.md), not judged here.
    console.log(
      `network process: ${mib(before)} MiB before, ${mib(peak)} MiB after ${answers.length} endless answers; ` +
        `sent ${answers.map((r) => mib(r.sent)).join(", ")} MiB`,
    );
    expect(answers.map((r) => r.ended)).toEqual(answers.map(() => false));
  });
});
