// Shared by the browser tests: headless Chromium and pages of the built
// bundle, each hosted by the fake shell with a chosen window label.
import { chromium, type Browser, type Page } from "playwright-core";
import { inject } from "vitest";
import { installFakeShell, type FakeShellOptions } from "../src/bridge/fakeShell";

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

/** Chromium with a fresh temporary profile. */
export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

const OFFLINE = "http://127.0.0.1:9";
export const OFFLINE_SERVICES = {
  analyticsHost: null,
  ipGeolocation: OFFLINE,
  placeGeocoder: OFFLINE,
  reverseGeocoder: OFFLINE,
  placeSearch: OFFLINE,
  prayerCalendar: OFFLINE,
  weather: OFFLINE,
};

export function baseUrl(): string {
  return inject("e2eBaseUrl");
}

export interface OpenOptions extends FakeShellOptions {
  /** false: no shell at all, as when the page is opened in a plain browser. */
  shell?: boolean;
  viewport?: { width: number; height: number };
  deviceScaleFactor?: number;
  locale?: string;
  /** The page's dates start at this time and run on. */
  fixedTime?: Date;
}

export interface OpenedPage {
  page: Page;
  /** Uncaught exceptions of the page, collected as they happen. */
  errors: Error[];
  close(): Promise<void>;
}

// Runs in the page: Date.now and new Date() read the real clock moved to `at`.
const SHIFT_DATES = (at: number) => {
  const Real = Date;
  const offset = at - Real.now();
  class Shifted extends Real {
    constructor(...args: unknown[]) {
      if (args.length === 0) super(Real.now() + offset);
      else super(...(args as [number]));
    }
    static now() {
      return Real.now() + offset;
    }
  }
  globalThis.Date = Shifted as DateConstructor;
};

/**
 * Opens the page in its own browser context, hosted by the fake shell
 * (label "main" unless told; unknown commands answer null unless `lenient`
 * is false).
 */
export async function openPage(browser: Browser, options: OpenOptions = {}): Promise<OpenedPage> {
  const { shell = true, viewport = { width: 600, height: 400 }, deviceScaleFactor = 1, locale, fixedTime, ...fake } = options;
  const context = await browser.newContext({ viewport, deviceScaleFactor, locale });
  // The page's dates start at the time given and run on. The browser's own
  // fake clock also stands the animation frames' time still, and every
  // motion of the page then stays at its first frame.
  if (fixedTime) await context.addInitScript(SHIFT_DATES, fixedTime.getTime());
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on("pageerror", (err) => errors.push(err));
  if (shell) {
    // The page's own service calls go to a closed loopback port unless a test names its stub.
    const init = { lenient: true, ...fake, replies: { web_services: OFFLINE_SERVICES, ...fake.replies } };
    await page.addInitScript({ content: `(${installFakeShell.toString()})(${JSON.stringify(init)});` });
  }
  await page.goto(baseUrl());
  return { page, errors, close: () => context.close() };
}

/** Sends a native event to the page once it listens to it. */
export async function emitToPage(page: Page, event: string, payload: unknown): Promise<void> {
  await page.waitForFunction((e) => window.__TARNEL_FAKE__!.subscriptions().includes(e), event);
  await page.evaluate(([e, p]) => window.__TARNEL_FAKE__!.emit(e as string, p), [event, payload] as const);
}

/** The document element's `lang` and `dir` (null when absent). */
export function documentLanguage(page: Page): Promise<{ lang: string | null; dir: string | null }> {
  return page.evaluate(() => ({
    lang: document.documentElement.getAttribute("lang"),
    dir: document.documentElement.getAttribute("dir"),
  }));
}
