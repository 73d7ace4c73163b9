// The player in the built page with the fake shell: a playing track with
// art and a moving position, optimistic play/pause, seeking by drag,
// skipping by swipe, synced lyrics with their translation, and the spectrum
// bars following `audio-spectrum`. Screenshots go to TARNEL_SHOTS.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { emitToPage, launchBrowser, openPage, type OpenedPage } from "./browser";
import { restingBox, settleShape } from "./helpers";

const shots = process.env.TARNEL_SHOTS ?? path.join(tmpdir(), "tarnel-shots");
mkdirSync(shots, { recursive: true });

const SONG = { title: "Weightless", artist: "Test Band", is_playing: true, album_art: "", position_secs: 9, duration_secs: 200 };
const LRC = ["[00:10.00]First light", "[00:13.50]Second step", "[00:17.00]Third wave", "[00:21.00]Fourth wall"].join("\n");

let browser: Browser;
let opened: OpenedPage | null = null;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterEach(async () => {
  await opened?.close();
  opened = null;
});
afterAll(async () => {
  await browser?.close();
});

// A 64 x 64 PNG in warm colours, made on the page.
async function albumArt(page: Page): Promise<string> {
  return page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = c.height = 64;
    const g = c.getContext("2d")!;
    const grad = g.createLinearGradient(0, 0, 64, 64);
    grad.addColorStop(0, "#e0602a");
    grad.addColorStop(1, "#6a2bd8");
    g.fillStyle = grad;
    g.fillRect(0, 0, 64, 64);
    return c.toDataURL("image/png");
  });
}

// The lyrics and translation services, answered by the fake shell's http_request.
async function serveLyrics(page: Page): Promise<void> {
  await page.evaluate((lrc) => {
    window.__TARNEL_FAKE__!.handle("http_request", (args) => {
      const url = String(args.url);
      if (url.includes("/api/get")) return JSON.stringify({ syncedLyrics: lrc, duration: 200 });
      if (url.includes("/translate_a/single")) {
        const q = decodeURIComponent(String(args.form).slice(2));
        const lines = q.split("\n").map((l) => `ID ${l}`);
        return JSON.stringify([[[lines.join("\n"), q]], null, "en"]);
      }
      throw "HTTP 404";
    });
  }, LRC);
}

async function playing(page: Page, extra: Record<string, unknown> = {}): Promise<void> {
  await emitToPage(page, "spotify-status-update", { ...SONG, ...extra });
  await page.waitForSelector("[data-compact-player]");
}

async function expand(page: Page): Promise<void> {
  await page.click("[data-tarnel-content]");
  await page.waitForSelector("[data-expanded-player]");
  await restingBox(page.locator("[data-expanded-player]")); // its entrance is over
}

const calls = (page: Page, cmd: string) => page.evaluate((c) => window.__TARNEL_FAKE__!.callsOf(c), cmd);

describe("the player", () => {
  it("shows the track with its art, and the position moves", async () => {
    opened = await openPage(browser, { viewport: { width: 600, height: 260 } });
    const { page } = opened;
    const art = await albumArt(page);
    await playing(page, { album_art: art });
    await page.waitForTimeout(900);
    await page.screenshot({ path: path.join(shots, "player-compact.png"), clip: { x: 200, y: 0, width: 200, height: 60 } });
    await expand(page);
    expect(await page.textContent("[data-expanded-player]")).toContain("Weightless");
    expect(await page.getAttribute("[data-expanded-player] img[alt='Album artwork']", "src")).toBe(art);
    const elapsed = () => page.$eval("[data-seek-bar]", (bar) => bar.previousElementSibling!.textContent);
    const first = await elapsed();
    await expect.poll(elapsed).not.toBe(first);
    await page.screenshot({ path: path.join(shots, "player-expanded.png") });
  });

  it("toggles play at once and undoes it when the command fails", async () => {
    // the command waits unanswered until released, then fails
    opened = await openPage(browser, {
      viewport: { width: 600, height: 260 },
      failures: { media_toggle_play: "no session" },
      hold: ["media_toggle_play"],
    });
    const { page } = opened;
    await playing(page);
    await expand(page);
    await page.click("button[aria-label='Pause']");
    await page.waitForSelector("button[aria-label='Play']", { timeout: 15_000 });
    await page.evaluate(() => window.__TARNEL_FAKE__!.release("media_toggle_play"));
    await page.waitForSelector("button[aria-label='Pause']", { timeout: 15_000 });
    expect(await calls(page, "media_toggle_play")).toHaveLength(1);
  });

  it("seeks where a drag on the seek bar ends", async () => {
    opened = await openPage(browser, { viewport: { width: 600, height: 260 } });
    const { page } = opened;
    await playing(page);
    await expand(page);
    const box = (await page.$("[data-seek-bar]"))!;
    const r = (await box.boundingBox())!;
    await page.mouse.move(r.x + r.width * 0.1, r.y + r.height / 2);
    await page.mouse.down();
    await page.mouse.move(r.x + r.width * 0.3, r.y + r.height / 2, { steps: 4 });
    await page.mouse.move(r.x + r.width * 0.5, r.y + r.height / 2, { steps: 4 });
    await page.mouse.up();
    await expect.poll(() => calls(page, "media_seek")).toHaveLength(1);
    const seeks = await calls(page, "media_seek");
    expect(seeks[0].positionSecs as number).toBeCloseTo(100, -1);
    // the player stays open: the drag was no click on the shape
    expect(await page.$("[data-expanded-player]")).not.toBeNull();
  });

  it("skips forward on a leftward swipe and back on a rightward one, not on a short drag", async () => {
    opened = await openPage(browser, { viewport: { width: 600, height: 260 } });
    const { page } = opened;
    await playing(page);
    await settleShape(page);
    const drag = async (dx: number) => {
      const r = (await (await page.$("[data-tarnel-content]"))!.boundingBox())!;
      const [x, y] = [r.x + r.width / 2, r.y + r.height / 2];
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx, y, { steps: 8 });
      await page.mouse.up();
      await page.waitForTimeout(400);
    };
    await drag(-40);
    expect(await calls(page, "media_next")).toHaveLength(0);
    await drag(-70);
    await expect.poll(() => calls(page, "media_next")).toHaveLength(1);
    await drag(70);
    await expect.poll(() => calls(page, "media_previous")).toHaveLength(1);
    // none of the swipes opened the player
    expect(await page.$("[data-expanded-player]")).toBeNull();
  });

  it("scrolls the lyrics with the position and shows their translation", async () => {
    opened = await openPage(browser, { viewport: { width: 600, height: 280 } });
    const { page } = opened;
    await serveLyrics(page);
    const art = await albumArt(page);
    await playing(page, { album_art: art });
    await expand(page);
    await page.click("button[aria-label='Lirik']");
    await page.waitForSelector("[data-lyric-line][data-active]");
    const active = () => page.$eval("[data-lyric-line][data-active]", (el) => el.textContent);
    // The position is set by the session's reports and held by a pause, so
    // each line is checked where the track stands, however slow the page.
    const at = (position_secs: number, is_playing: boolean) =>
      emitToPage(page, "spotify-status-update", { ...SONG, album_art: art, position_secs, is_playing });
    await at(11, false);
    await expect.poll(active).toContain("First light");
    await at(13, true);
    await page.waitForFunction(() => document.querySelector("[data-lyric-line][data-active]")?.textContent?.includes("Second step"));
    await at(14, false);
    await page.click("button[aria-label='Terjemahan']");
    await page.waitForSelector("[data-translation]");
    await expect.poll(() => page.$eval("[data-lyric-line][data-active] [data-translation]", (el) => el.textContent)).toBe("ID Second step");
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(shots, "player-lyrics.png") });
    // The cache keeps a track's lyrics once it has been current for 10 s
    // (that nothing is kept before is the cache's page test: a wall-clock
    // window cannot be checked here on a machine of any speed).
    await expect.poll(() => page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("lyrics:v1:")).length)).toBeGreaterThan(0);
  });

  it("moves the spectrum bars with audio-spectrum and turns the analyser on and off", async () => {
    opened = await openPage(browser, { viewport: { width: 600, height: 120 } });
    const { page } = opened;
    await playing(page);
    await page.waitForFunction(() => window.__TARNEL_FAKE__!.callsOf("spectrum_set_active").length > 0);
    // on while bars show a playing track (a development build mounts twice)
    expect((await calls(page, "spectrum_set_active")).at(-1)).toEqual({ active: true });
    const heights = () =>
      page.$$eval("[data-compact-player] [data-spectrum] i", (bars) => bars.map((b) => parseFloat((b as HTMLElement).style.height)));
    const send = (levels: number[]) =>
      page.evaluate((l) => window.__TARNEL_FAKE__!.emit("audio-spectrum", l), levels);
    // the levels keep coming, as the analyser sends them, until the bars follow
    const following = async (levels: number[], ok: (h: number[]) => boolean) => {
      await send(levels);
      return ok(await heights());
    };
    await expect.poll(() => following([1, 0.2, 0.8, 0.1, 0.6], (h) => h[0] > h[1] + 5 && h[2] > h[3] + 5), { interval: 33 }).toBe(true);
    await page.screenshot({ path: path.join(shots, "player-spectrum.png"), clip: { x: 200, y: 0, width: 200, height: 60 } });
    await expect.poll(() => following([0, 1, 0, 1, 0], (h) => h[1] > h[0]), { interval: 33 }).toBe(true);
    await emitToPage(page, "spotify-status-update", { ...SONG, is_playing: false });
    await page.waitForFunction(() => window.__TARNEL_FAKE__!.callsOf("spectrum_set_active").length > 1);
    expect((await calls(page, "spectrum_set_active")).at(-1)).toEqual({ active: false });
  });

  it("shows a second session in the bubble beside the shape, and a tap asks for the swap", async () => {
    opened = await openPage(browser, { viewport: { width: 600, height: 120 } });
    const { page } = opened;
    const art = await albumArt(page);
    await playing(page, { album_art: art });
    await emitToPage(page, "media-secondary-update", { app: "chrome", title: "Clip", artist: "Chan", isPlaying: true, albumArt: art, site: "youtube" });
    await page.waitForSelector("[data-tarnel-bubble] img");
    await page.waitForTimeout(900);
    await page.screenshot({ path: path.join(shots, "player-bubble.png"), clip: { x: 180, y: 0, width: 260, height: 60 } });
    await expect.poll(() => page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("tarnel_set_hit_rects").at(-1)?.rects as number[][])).toHaveLength(2);
    // A pending swap shows the second session for 1.5 s unless the session
    // changes first. The page's clock is stopped from here on and moved by
    // hand, so the player is read inside that window however slow the page
    // (an installed clock still runs with the real one until it is paused).
    // Pausing a moment ahead of the clock's own reading fails when the
    // clock has passed that moment by the time the pause arrives (a loaded
    // machine): read it again and pause ahead of the new reading.
    await page.clock.install();
    for (let attempt = 1; ; attempt++) {
      const failed = await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 50).then(() => null, (e: Error) => e);
      if (!failed) break;
      if (attempt === 20 || !failed.message.includes("to the past")) throw failed;
    }
    await page.click("[data-tarnel-bubble]");
    await expect.poll(() => calls(page, "media_swap_session")).toHaveLength(1);
    await page.click("[data-tarnel-content]");
    const player = () => page.evaluate(() => document.querySelector("[data-expanded-player]")?.textContent ?? null);
    let seen = await player();
    for (let ms = 0; ms < 1400 && !seen?.includes("Clip"); ms += 100) {
      await page.clock.runFor(100);
      seen = await player();
    }
    expect(seen, "the player within 1.4 s of the page's clock after the tap").toContain("Clip");
  });
});
