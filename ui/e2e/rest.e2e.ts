// The tarnel at rest on the built page with the fake shell: the reports the
// native side keeps sending while nothing happens (the media loop's round,
// the Clock watcher's "none", the backdrop's reading) must not re-render,
// animate or touch the document.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, openPage } from "./browser";

// React reports each commit to a devtools hook when one is present; frames
// and document changes are counted beside it.
const COUNTERS = `(() => {
  const seen = { commits: 0, frames: 0, mutations: 0 };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = { isDisabled: false, supportsFiber: true, renderers: new Map(),
    inject(r) { this.renderers.set(this.renderers.size + 1, r); return this.renderers.size; },
    onCommitFiberRoot() { seen.commits++; }, onCommitFiberUnmount() {}, onPostCommitFiberRoot() {}, checkDCE() {} };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => { seen.frames++; cb(t); });
  new MutationObserver((l) => { seen.mutations += l.length; })
    .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__rest = { reset() { seen.commits = seen.frames = seen.mutations = 0; }, read: () => ({ ...seen }) };
})();`;

type Reports = [string, unknown][];
const NO_MEDIA = { title: "Tidak ada media", artist: "Unknown Artist", is_playing: false, album_art: "", position_secs: 0, duration_secs: 0 };
const PAUSED = { title: "Song", artist: "A", is_playing: false, album_art: "", position_secs: 42, duration_secs: 200 };
const rest = (status: unknown): Reports => [
  ["spotify-status-update", status],
  ["media-source-update", { kind: "music", app: "", site: "" }],
  ["media-secondary-update", null],
  ["clock-timer-update", { state: "none", timers: [], running: [] }],
  ["tarnel-backdrop", 1],
];

async function send(page: Page, reports: Reports, rounds: number): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await page.evaluate((r) => r.forEach(([e, p]) => window.__TARNEL_FAKE__!.emit(e, p)), reports);
    await page.waitForTimeout(300);
  }
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe("the tarnel at rest", () => {
  it.each([
    ["nothing playing", NO_MEDIA],
    ["a paused track", PAUSED],
  ])("renders nothing again for repeated reports: %s", async (_, status) => {
    const opened = await openPage(browser, {
      viewport: { width: 600, height: 63 },
      settings: { tarnelEnabled: true, languageChosen: true, language: "en" },
    });
    const { page } = opened;
    try {
      await page.addInitScript({ content: COUNTERS });
      await page.reload();
      await page.waitForSelector("[data-tarnel-content]");
      await page.waitForFunction(() => window.__TARNEL_FAKE__!.subscriptions().includes("clock-timer-update"));
      // the first round may move the frame (the backdrop fades in, a paused track turns mini)
      await send(page, rest(status), 2);
      await page.waitForTimeout(2500);
      await page.evaluate(() => (window as unknown as { __rest: { reset(): void } }).__rest.reset());
      await send(page, rest(status), 6);
      const seen = await page.evaluate(() => (window as unknown as { __rest: { read(): unknown } }).__rest.read());
      expect(seen).toEqual({ commits: 0, frames: 0, mutations: 0 });
      const running = await page.evaluate(() => document.getAnimations().filter((a) => a.playState === "running").length);
      expect(running).toBe(0);
    } finally {
      await opened.close();
    }
  });
});
