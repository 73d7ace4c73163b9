// The tarnel at rest on the built page with the fake shell: the reports the
// native side keeps sending while nothing happens (the media loop's round,
// the Clock watcher's "none", the backdrop's reading) must not re-render,
// animate or touch the document.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, openPage } from "./browser";
import { shapeTurnedMini, sleep, until } from "./helpers";

// React reports each commit to a devtools hook when one is present; frames
// and document changes are counted beside it, and the intervals set and not
// cleared.
const COUNTERS = `(() => {
  const seen = { commits: 0, frames: 0, mutations: 0 };
  const intervals = new Set();
  const setI = window.setInterval.bind(window), clearI = window.clearInterval.bind(window);
  window.setInterval = (...a) => { const id = setI(...a); intervals.add(id); return id; };
  window.clearInterval = (id) => { intervals.delete(id); clearI(id); };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = { isDisabled: false, supportsFiber: true, renderers: new Map(),
    inject(r) { this.renderers.set(this.renderers.size + 1, r); return this.renderers.size; },
    onCommitFiberRoot() { seen.commits++; }, onCommitFiberUnmount() {}, onPostCommitFiberRoot() {}, checkDCE() {} };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => { seen.frames++; cb(t); });
  new MutationObserver((l) => { seen.mutations += l.length; })
    .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__rest = { reset() { seen.commits = seen.frames = seen.mutations = 0; }, read: () => ({ ...seen }), intervals: () => intervals.size };
})();`;

interface Rest {
  reset(): void;
  read(): { commits: number; frames: number; mutations: number };
  intervals(): number;
}
const rest$ = (page: Page) => ({
  reset: () => page.evaluate(() => (window as unknown as { __rest: Rest }).__rest.reset()),
  read: () => page.evaluate(() => (window as unknown as { __rest: Rest }).__rest.read()),
  intervals: () => page.evaluate(() => (window as unknown as { __rest: Rest }).__rest.intervals()),
});

// A page with the counters, its shape settled in the idle mini form.
async function openCounted(viewport: { width: number; height: number }) {
  const opened = await openPage(browser, { viewport, settings: { tarnelEnabled: true, languageChosen: true, language: "en" } });
  await opened.page.addInitScript({ content: COUNTERS });
  await opened.page.reload();
  await shapeTurnedMini(opened.page);
  return opened;
}

// Waits until a while passes with no commit, frame or change: a motion that
// was under way (the backdrop's fade, the shape's closing) is over.
async function settled(page: Page): Promise<void> {
  const quiet = async () => {
    await rest$(page).reset();
    await sleep(500);
    return rest$(page).read();
  };
  await until(quiet, (seen) => seen.commits === 0 && seen.frames === 0 && seen.mutations === 0, 15_000, 0);
}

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
  // A paused track shows compact for a spell (2 s), then turns mini.
  it.each([
    ["nothing playing", NO_MEDIA, false],
    ["a paused track", PAUSED, true],
  ])("renders nothing again for repeated reports: %s", async (_, status, turnsMini) => {
    const opened = await openCounted({ width: 600, height: 63 });
    const { page } = opened;
    try {
      await page.waitForFunction(() => window.__TARNEL_FAKE__!.subscriptions().includes("clock-timer-update"));
      // the first round may move the frame (the backdrop fades in, a paused track turns mini)
      await send(page, rest(status), 2);
      if (turnsMini) {
        await page.waitForFunction(() => document.querySelector("[data-tarnel-content]")!.getBoundingClientRect().width > 62);
        await shapeTurnedMini(page);
      }
      await settled(page);
      await rest$(page).reset();
      await send(page, rest(status), 6);
      expect(await rest$(page).read()).toEqual({ commits: 0, frames: 0, mutations: 0 });
      const running = await page.evaluate(() => document.getAnimations().filter((a) => a.playState === "running").length);
      expect(running).toBe(0);
    } finally {
      await opened.close();
    }
  });

  it("is back at rest once the quick menu has opened and closed", async () => {
    const opened = await openCounted({ width: 600, height: 400 });
    const { page } = opened;
    try {
      const atRest = await rest$(page).intervals();
      await page.locator("[data-tarnel-content]").click();
      await page.waitForSelector("[data-menu-home]");
      expect(await rest$(page).intervals()).toBeGreaterThan(atRest); // the menu's clock and status polls
      await page.waitForTimeout(1500);
      await page.mouse.click(5, 395); // a press outside the shape closes it
      await page.waitForSelector("[data-menu-home]", { state: "detached" });
      await shapeTurnedMini(page);
      await settled(page);
      await rest$(page).reset();
      await page.waitForTimeout(2000);
      expect(await rest$(page).read()).toEqual({ commits: 0, frames: 0, mutations: 0 });
      expect(await rest$(page).intervals()).toBe(atRest);
    } finally {
      await opened.close();
    }
  });
});
