// The prayer view in the real executable under Xvfb: the page's own fetch from
// our scheme reaches a loopback stub named by the deployment's environment
// (CORS, secure context), the web view's location request reaches the shell's
// permission rule and, with no location service here, fails so the IP path
// runs; the sky's cost in the web process, and no frames once the menu closes.
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { nativeExecutable, startNative, type NativeApp } from "./native";
import { startStubs, stubEnvironment } from "./prayerStubs";
import { COUNT_FRAMES, FRAMES_COUNTED, steady, TARNEL_RECT, TARNEL_WIDTH } from "./helpers";
import { webProcessesNs } from "./processCost";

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
  }, 60_000);

  it("shows the network estimate, costs little while the sky shows and nothing once closed", async () => {
    const a = app!;
    await a.waitFor("main", "Math.round(document.querySelector('[data-tarnel-content]').getBoundingClientRect().width)", 60);
    await a.evaluate("main", "(document.querySelector('[data-tarnel-content]').click(), true)");
    await a.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await sleep(600);
    await a.evaluate("main", `(document.querySelector('[data-menu-home] button[aria-label="Prayer Times"]').click(), true)`);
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
    const c0 = webProcessesNs(a.home);
    const t0 = performance.now();
    await sleep(5000);
    const c1 = webProcessesNs(a.home);
    const f1 = await frames();
    const secs = (performance.now() - t0) / 1000;
    const open = { fps: (f1 - f0) / secs, cpu: (c1 - c0) / 1e7 / secs };

    await a.evaluate("main", "(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true)");
    await a.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await a.evaluate("main", "(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true)");
    await a.waitFor("main", "!!document.querySelector('[data-menu-view]')", false);
    // the shape's closing motion is over before the ruler counts
    await a.waitFor("main", TARNEL_WIDTH, 60);
    await steady(() => a.evaluate("main", TARNEL_RECT));
    await a.evaluate("main", COUNT_FRAMES);
    const d0 = webProcessesNs(a.home);
    const u0 = performance.now();
    await sleep(3000);
    const closed = { frames: await a.evaluate<number>("main", FRAMES_COUNTED), cpu: (webProcessesNs(a.home) - d0) / 1e7 / ((performance.now() - u0) / 1000) };
    console.log(
      `sky in the real executable: ${open.fps.toFixed(1)} frames/s, web process ${open.cpu.toFixed(1)} % of a core; ` +
        `menu closed (ruler): ${closed.frames} animation frames in 3 s, web process ${closed.cpu.toFixed(1)} %`,
    );
    expect(f1 - f0).toBeGreaterThan(0);
    expect(f1 - f0).toBeLessThanOrEqual(Math.ceil((secs * 1000) / 66) + 1);
    expect(closed.frames).toBe(0);
  }, 90_000);
});
