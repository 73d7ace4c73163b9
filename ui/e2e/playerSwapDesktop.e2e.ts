// Two players of one program against the real executable: two mpv (with
// their MPRIS plug-in) on a private session bus, both "mpv". The one started
// later comes first and the other shows in the bubble; the page's swap and a
// tap on the bubble each bring the other one forward.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn } from "./helpers";
import { nativeExecutable, rawCalls, startNative, type NativeApp } from "./native";
import { startRealDesktop, type RealDesktop } from "./realDesktop";

const exe = nativeExecutable();

// Keeps the last status and second session the page heard.
const RECORD = `(() => {
  const bridge = window.__TARNEL_BRIDGE__;
  const receive = bridge.receive;
  window.__sessions = { shown: "", beside: null };
  bridge.receive = (m) => {
    const msg = typeof m === "string" ? JSON.parse(m) : m;
    if (msg && msg.kind === "event" && msg.event === "spotify-status-update") window.__sessions.shown = msg.payload.title;
    if (msg && msg.kind === "event" && msg.event === "media-secondary-update") window.__sessions.beside = msg.payload?.title ?? null;
    return receive(m);
  };
  return true;
})()`;

describe.skipIf(!exe)("two players of one program in the real executable", () => {
  let app: NativeApp;
  let desktop: RealDesktop | undefined;
  const showing = (shown: string, beside: string) =>
    app.waitFor("main", "JSON.stringify(window.__sessions)", JSON.stringify({ shown, beside }), 30_000);
  // Whichever is shown, `swap` brings the other one forward.
  const swaps = async (swap: () => Promise<void>) => {
    const now = await app.evaluate<{ shown: string; beside: string | null }>("main", "window.__sessions");
    expect(now.beside).toBeTruthy();
    await swap();
    await showing(now.beside!, now.shown);
  };

  beforeAll(async () => {
    desktop = await startRealDesktop();
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, {
      compositor: true,
      env: desktop.nativeEnv,
    });
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
    await app.evaluate("main", RECORD);
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await desktop?.close();
  });

  it("shows the one started later first, as a later player of any program, and the other in the bubble", async () => {
    await app.waitFor("main", "window.__sessions.shown", "Nada Uji", 30_000);
    await desktop!.startPlayer("Nada Kedua");
    await showing("Nada Kedua", "Nada Uji");
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-bubble]')", true, 30_000);
  });

  it("swaps them at the page's call", async () => {
    await swaps(async () => {
      expect(await app.evaluate("main", rawCalls([{ cmd: "media_swap_session" }]))).toEqual([{ reply: 0, ok: true, value: null }]);
    });
  });

  it("swaps them back at a tap on the bubble", async () => {
    await swaps(() => clickOn(app, "[data-tarnel-bubble]"));
  });
});
