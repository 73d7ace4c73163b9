// What the memory soak's views share: the shape of a view, and the steps of
// real input on the tarnel that several views take (open the player, click
// away, wait for the shape to rest).
import { clickOn, steady, TARNEL_RECT, xdotool } from "./helpers";
import type { NativeApp } from "./native";
import type { RealDesktop } from "./realDesktop";

/** What a view brings beside the desktop for a run: the executable's further environment and settings. */
export interface Stage {
  env?: Record<string, string>;
  settings?: Record<string, unknown>;
  /** Ends what the view started, once its builds have closed. */
  close(): Promise<void>;
}

export interface View {
  name: string;
  /** Started once a run, before the view's builds start (none: the desktop alone). */
  stage?(desktop: RealDesktop): Promise<Stage>;
  /** One cycle: the view opened, shown, and closed again, the shape at rest. */
  cycle(app: NativeApp, desktop: RealDesktop): Promise<void>;
}

/** The soak's screen. */
export const SCREEN = { w: 1920, h: 1080 };

export const has = (selector: string) => `!!document.querySelector(${JSON.stringify(selector)})`;

// A click on the desktop far below the tarnel, which closes whatever it shows.
export async function clickAway(app: NativeApp) {
  await xdotool(app, "mousemove", "960", "900", "click", "1");
}

// Until the shape rests (its springs done), so each cycle ends where it began.
export const settled = (app: NativeApp) => steady(() => app.evaluate("main", TARNEL_RECT), 100);

/** A real click on `selector`, then until the page shows `shown` and the shape rests. */
export async function clickTo(app: NativeApp, selector: string, shown: string) {
  await clickOn(app, selector);
  await app.waitFor("main", has(shown), true);
  await settled(app);
}

export async function openPlayer(app: NativeApp) {
  await clickOn(app, "[data-tarnel-content]");
  await app.waitFor("main", has("[data-expanded-player]"), true);
}

export async function closeAll(app: NativeApp) {
  await clickAway(app);
  await app.waitFor("main", has("[data-expanded-player], [data-menu-view]"), false);
  await settled(app);
}
