// Readable over any window, in every look: the real executable under Xvfb at
// 1920 x 1080 with openbox and xcompmgr, a paused track, Wi-Fi and Bluetooth
// on and a network not joined yet. In each look the views are opened one
// after another over a white document, then over a busy one (white text
// columns, coloured bands, a red block and a dark terminal, mostly dark
// around the shape), and in each the texts and icons that sit low in the
// shape (where it is see-through) are read off the screen: each one's
// brightest pixel is held against the brightest pixel just beside it, 4.5:1
// for text and 3:1 for icons. A dark document then takes their place, and
// the shape's fill must come back to the designed one.
// The screenshots and the figures are kept in TARNEL_SHOTS.
import type { ChildProcess } from "node:child_process";
import { writeFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, shotFile, steady, until, WAIT_MS, xdotool } from "./helpers";
import { nativeExecutable, type NativeApp } from "./native";
import { LAPTOP_DEVICES } from "./native/laptop";
import { brightest, busyPicture, contrast, documentPicture, freshScreen, restingScreen, showDocument, startOverDocument, type Box, type Pixels } from "./screenReading";

const exe = nativeExecutable();
const [W, H] = [1920, 1080];
// Every view of a look is read twice off a full-size screen: minutes on a loaded machine.
const LONG_MS = 600_000;

// An 8 x 8 PNG, orange into purple.
const ART_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIEAIAAAAb/fWfAAAAN0lEQVQY02N88CAhQUuLgWjA8l7kR5rkFxI0fBD+mSb5lZY2vBf5kS5BmoafJNog/INUP5BmAwB5Txr42AxlPAAAAABJRU5ErkJggg==";

const scenario = {
  monitors: [{ rect: [0, 0, W, H], dpi: 96, primary: true }],
  // paused: nothing in the views moves while the screen is read
  media: {
    sessions: [{ app: "Spotify.exe", status: "paused", title: "Lagu Uji", artist: "Penyanyi", album: "Album", durationSecs: 240, positionSecs: 28, thumbnail: ART_PNG }],
    current: 0,
  },
  audio: { volume: 0.4, muted: false },
  devices: {
    ...LAPTOP_DEVICES,
    wifi: { ...LAPTOP_DEVICES.wifi, networks: [...LAPTOP_DEVICES.wifi.networks, { ssid: "Kantor", signals: [70] }] },
  },
};

// The fills as designed, over dark surroundings.
const DESIGNED = {
  glass: "linear-gradient(180deg, rgba(5, 5, 6, 1) 0%, rgba(5, 5, 6, 1) 42%, rgba(5, 5, 6, 0.1) 73%, rgba(5, 5, 6, 0.1) 100%)",
  frosted: "linear-gradient(to bottom, rgba(255, 255, 255, 0.14) 0%, rgba(255, 255, 255, 0.05) 100%), rgba(28, 28, 32, 0.5)",
  black: "#050506",
};

// Page code: the box of the tarnel's shape.
const content = "(() => { const r = document.querySelector('[data-tarnel-content]').getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()";

// What to read in a view: page code giving the elements, each read as text or icon.
interface Aim {
  name: string;
  kind: "text" | "icon";
  find: string;
}
const all = (css: string) => `[...document.querySelectorAll(${JSON.stringify(css)})]`;
// the innermost elements whose text is `text`
const withText = (css: string, text: string) =>
  `${all(css)}.filter((e) => e.textContent.trim() === ${JSON.stringify(text)} && ![...e.children].some((c) => c.textContent.trim() === ${JSON.stringify(text)}))`;
const text = (name: string, find: string): Aim => ({ name, kind: "text", find });
const icon = (name: string, find: string): Aim => ({ name, kind: "icon", find });
// the two times beside (or under) a seek bar
const seekTimes = (within: string) => `${all(`${within} [data-seek-bar]`)}.flatMap((b) => [...b.parentElement.querySelectorAll(":scope > span, :scope > div > span")])`;

interface Found {
  name: string;
  kind: Aim["kind"];
  text: string;
  box: Box; // page px
  colour: string;
  opacity: number; // its own and its ancestors'
}

// Page code: where each element the aims find is
// (a text's glyphs, an icon's box) and its designed colour.
const aimAt = (aims: Aim[]) => `(() => {
  const found = [];
  for (const [name, kind, els] of [${aims.map((a) => `[${JSON.stringify(a.name)}, ${JSON.stringify(a.kind)}, ${a.find}]`).join(", ")}]) {
    els.forEach((el, i) => {
      let r = el.getBoundingClientRect();
      if (kind === "text") { const range = document.createRange(); range.selectNodeContents(el); r = range.getBoundingClientRect(); }
      if (r.width < 1 || r.height < 1) return;
      let opacity = 1;
      for (let a = el; a; a = a.parentElement) opacity *= Number(getComputedStyle(a).opacity);
      found.push({ name: els.length > 1 ? name + " " + (i + 1) : name, kind, text: el.textContent.trim().slice(0, 30), box: [r.left, r.top, r.right, r.bottom], colour: getComputedStyle(el).color, opacity });
    });
  }
  return found;
})()`;

// What lies directly behind a text or an icon is read just beside it, in
// strips 1 to 4 px out on its left and right (above and below, a seek bar or
// a rim may come that close): the brightest pixel there. Drawing the marks
// transparent and reading again was not always drawn by the engine in the
// menu's home view.
const SIDE = 4;
const around = ([l, t, r, b]: Box): Box => [l - SIDE, t, r + SIDE, b];
function brightestBeside(px: Pixels, [l, t, r, b]: Box): number {
  return Math.max(brightest(px, [l - SIDE, t, l - 1, b]), brightest(px, [r + 1, t, r + SIDE, b]));
}

interface Reading {
  look: string;
  behind: string; // the document under the tarnel
  view: string;
  name: string;
  text: string;
  contrast: number;
  needs: number;
  fill: string; // the shape's, as the page had it
  box: Box; // on the screen
}

describe.skipIf(!exe)("texts and icons over a white and a busy window, in every look", () => {
  let work: string;
  let page: ChildProcess | undefined;
  const readings: Reading[] = [];

  beforeAll(async () => {
    work = await mkdtemp(path.join(tmpdir(), "tarnel-readable-"));
    await documentPicture(W, H, path.join(work, "white.png"));
    await busyPicture(W, H, path.join(work, "busy.png"));
    // dark paper with ink no brighter than the backdrop's black point
    await documentPicture(W, H, path.join(work, "dark.png"), "#141416", "#2a2a2c");
  });
  afterAll(async () => {
    writeFileSync(shotFile("readable-contrast.json"), JSON.stringify(readings, null, 2));
    page?.kill();
    await rm(work, { recursive: true, force: true });
  });

  describe.each(["glass", "frosted", "black"])("in the %s look", (look) => {
    let app: NativeApp;
    beforeAll(async () => {
      page?.kill();
      ({ app, shown: page } = await startOverDocument(exe!, look, scenario, [W, H], path.join(work, "white.png"), "white document"));
    });
    afterAll(async () => {
      page?.kill();
      page = undefined;
      await app?.close();
    });

    // The pointer out of the way: nothing shows its hover while the screen is read.
    const away = () => xdotool(app, "mousemove", String(W / 2), String(H - 40));

    // Page code: what a read depends on, which must hold still over it: the
    // shape's box, its fill (it follows the backdrop, read anew as the shape
    // moves) and what the aims find (the views' entrances fade and move
    // their parts; a chip that comes into the status row late moves the date).
    const state = (aims: Aim[]) => `({ shape: ${content}, fill: (() => { const s = getComputedStyle(document.querySelector('[data-fill="${look}"]')); return s.backgroundImage + " " + s.backgroundColor; })(), found: ${aimAt(aims)} })`;
    interface State {
      shape: number[];
      fill: string;
      found: Found[];
    }
    // Page code: from now on, every frame compares the state with what it
    // was at the start and remembers whether it ever differed
    // (window.__readWatch.moved).
    const watch = (aims: Aim[]) => `(() => {
      window.__readWatch?.stop();
      const read = () => JSON.stringify(${state(aims)});
      const expected = read();
      const w = { moved: false, on: true, stop() { this.on = false; } };
      const look = () => {
        if (!w.on) return;
        if (read() !== expected) w.moved = true;
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
      window.__readWatch = w;
      return true;
    })()`;

    // The document under the tarnel now.
    let behind = "white";

    // Waits for the view (`ready`) to come to rest, then reads what `aims` find in it.
    async function read(view: string, ready: string, aims: Aim[]) {
      // a view that never comes is told with what the page showed instead
      await app.waitFor("main", ready, true).catch(async (e: Error) => {
        const seen = await app
          .evaluate("main", `({ focused: document.hasFocus(), shape: ${content}, shown: [...document.querySelector('[data-tarnel-content]').querySelectorAll('[data-menu-view], [data-expanded-player], [data-tarnel-content] > * > *')].map((e) => e.outerHTML.slice(0, 160)) })`)
          .catch((why: Error) => `unread (${why.message})`);
        const win = (await app.windows().catch(() => [])).find((w) => w.label === "main");
        const stack = await xdotool(app, "search", "--onlyvisible", "--name", "", "getwindowname", "%@", "getwindowgeometry", "%@").then((r) => r.stdout, (why: Error) => why.message);
        const name = await xdotool(app, "getmouselocation").then((r) => r.stdout.trim(), () => "");
        throw new Error(`${e.message}; the page showed ${JSON.stringify(seen)}, its window ${JSON.stringify(win)}; pointer ${name}; windows ${stack.replace(/\n/g, " ")}`);
      });
      await away();
      // every aim has found its marks (a view's list may fill a moment later), and they hold still
      const settled = async () => {
        const has = (s: State) => aims.every((a) => s.found.some((f) => f.name === a.name || f.name.startsWith(`${a.name} `)));
        await until(() => app.evaluate<State>("main", state(aims)), has, WAIT_MS, 100, `every aim's marks in the ${view} view`);
        return steady(() => app.evaluate<State>("main", state(aims)), 120);
      };
      for (let now = await settled(); ; ) {
        const { shape, found } = now;
        // the window has grown to hold the view (it follows the page a moment later)
        const win = await app.waitForWindow("main", (w) => w.height >= shape[3]);
        // what the tarnel's window covers of the screen
        const seen: Box = [Math.max(0, win.x), Math.max(0, win.y), Math.min(W, win.x + win.width), Math.min(H, win.y + win.height)];
        const boxes = found.map((f): Box => [Math.floor(win.x + f.box[0]), Math.floor(win.y + f.box[1]), Math.ceil(win.x + f.box[2]), Math.ceil(win.y + f.box[3])]);
        // A frame drawn after the view settled, its mark in the window's
        // corner, outside the shape (the boxes and their sides hold still).
        // What the page draws may change and change back while the screen
        // is read (a chip's name opens for a few seconds and pushes the date
        // aside): the page looks at the state on every frame of the read.
        await app.evaluate("main", watch(aims));
        const shown = await freshScreen(app, seen, `readable-${look}-${behind}-${view}.png`, [seen[0], seen[1]], [win.x, win.y], boxes.map(around), LONG_MS / 5);
        const moved = await app.evaluate<boolean>("main", "(window.__readWatch.stop(), window.__readWatch.moved)");
        const after = await settled();
        if (moved || JSON.stringify(after) !== JSON.stringify(now)) {
          if (moved) console.log(`the ${view} view moved while the screen was read (${look} look): read again`);
          now = after;
          continue;
        }
        const rs = found.map((f, i): Reading => {
          return { look, behind, view, name: f.name, text: f.text, contrast: Number(contrast(brightest(shown, boxes[i]), brightestBeside(shown, boxes[i])).toFixed(2)), needs: f.kind === "text" ? 4.5 : 3, fill: now.fill, box: boxes[i] };
        });
        readings.push(...rs);
        return rs;
      }
    }

    // Every reading is told, not only the first too low: the test goes on to the other views.
    const readable = (rs: Reading[]) => {
      for (const r of rs) expect.soft(r.contrast, `${r.name} (${r.text}) in the ${r.view} view, ${r.look} look, over the ${r.behind} window`).toBeGreaterThanOrEqual(r.needs);
    };

    const readMenu = async () => {
      await clickOn(app, "[data-tarnel-content]", 3);
      const home = "!!document.querySelector('[data-menu-home]') && document.querySelectorAll('[data-menu-home] [data-menu-tile]').length === 8";
      // a view from its tile (a right click opens the radios' views), read, then home again
      const open = async (tile: string, button: number, view: string, aims: Aim[]) => {
        await app.waitFor("main", home, true);
        await clickOn(app, `[data-menu-home] [data-menu-tile][aria-label^=${JSON.stringify(tile)}]`, button);
        readable(await read(view, `document.querySelector('[data-menu-view]')?.dataset.menuView === ${JSON.stringify(view)}`, aims));
        await xdotool(app, "key", "Escape");
      };
      readable(
        await read("home", home, [
          icon("unlit tile", all("[data-menu-home] [data-menu-tile]:not([data-active]) svg")),
          text("clock", all("[data-status-row] > div:first-child > span")),
          text("date", all("[data-status-row] > span")),
          text("battery", all("[data-battery-tile] > span")),
          text("artist", withText("[data-menu-media-card] div", "Penyanyi")),
          text("card time", seekTimes("[data-menu-media-card]")),
        ]),
      );
      // the networks' names, and what a network not joined yet asks for
      await open("Wi-Fi", 3, "wifi", [text("network", all("[data-network-row] > span > span:first-child")), text("password needed", withText("[data-network-row] span", "Password needed"))]);
      await open("Bluetooth", 3, "bluetooth", [text("add a device", withText("[data-menu-view] *", "Add / connect a device…"))]);
      // the last two weeks of the month, and the next day off under the month
      await open("Calendar", 1, "calendar", [
        text("day", `${all("[data-calendar-grid] [data-day] > span:not([data-dot])")}.slice(-14).filter((s) => getComputedStyle(s).backgroundColor === "rgba(0, 0, 0, 0)")`),
        text("next day off", all("[data-calendar-next] > div")),
      ]);
      await open("Timer", 1, "stopwatch", [
        text("start", all("[data-timer-dial] button:not([aria-label])")),
        text("time", all("[data-dial-value]")),
      ]);
      await app.waitFor("main", home, true);
      await xdotool(app, "key", "Escape");
    };

    const readPlayer = async () => {
      // from the closed menu
      await app.waitFor("main", "!!document.querySelector('[data-menu-view]')", false);
      await clickOn(app, "[data-tarnel-content]");
      const rs = await read("player", "!!document.querySelector('[data-expanded-player]')", [
        icon("control", all("[data-expanded-player] > div:last-child svg")),
        text("time", seekTimes("[data-expanded-player]")),
      ]);
      readable(rs);
    };

    it("reads the quick menu's unlit tiles, its status row and media card, and its Wi-Fi, Bluetooth, calendar and timer views", readMenu, LONG_MS);
    it("reads the expanded player's controls and times", readPlayer, LONG_MS);

    describe("over a busy window", () => {
      beforeAll(async () => {
        page?.kill();
        page = await showDocument(app, path.join(work, "busy.png"), "busy document", false);
        behind = "busy";
      });
      it("reads the quick menu's views", readMenu, LONG_MS);
      it("reads the expanded player", readPlayer, LONG_MS);
    });

    it("draws the designed fill again once a dark window takes the white one's place", async () => {
      page?.kill();
      page = await showDocument(app, path.join(work, "dark.png"), "dark document", false);
      // the menu again, over the dark window
      await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", false);
      await clickOn(app, "[data-tarnel-content]", 3);
      await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
      await away();
      // the shown fill's computed look against the designed one's, drawn by the page itself
      const fill = look === "black" ? "black" : look;
      const fillNow = `(() => {
        const probe = Object.assign(document.createElement("div"), { style: "background: ${DESIGNED[fill as keyof typeof DESIGNED]}" });
        document.body.append(probe);
        const want = getComputedStyle(probe);
        const have = getComputedStyle(document.querySelector('[data-fill="${fill}"]'));
        const seen = { image: have.backgroundImage, colour: have.backgroundColor, opacity: have.opacity, designed: want.backgroundImage === have.backgroundImage && want.backgroundColor === have.backgroundColor };
        probe.remove();
        return seen;
      })()`;
      await until(() => app.evaluate<{ designed: boolean; opacity: string }>("main", fillNow), (s) => s.designed && s.opacity === "1");
      // a picture of it, to be looked at
      const bottom = (await steady(() => app.evaluate<number[]>("main", content), 120))[3];
      const win = await app.waitForWindow("main", (w) => w.height >= bottom);
      await restingScreen(app, [Math.max(0, win.x), Math.max(0, win.y), Math.min(W, win.x + win.width), Math.min(H, win.y + win.height)], `readable-${look}-dark.png`);
    }, LONG_MS);
  });
});
