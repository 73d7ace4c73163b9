// Measures the page's main-thread time over 10 s of an idle tarnel (mini,
// then compact with a playing track), through the DevTools performance
// counters. A measurement, not a test: it prints the figures.
//   node_modules/.bin/jiti e2e/tarnelCpu.ts [seconds]
import type { Page } from "playwright-core";
import { emitToPage, openTarnel, settle, startTarnelSession } from "./tarnelPage";

const seconds = Number(process.argv[2] ?? 10);

async function measure(page: Page, label: string) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  const read = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return Object.fromEntries(metrics.map((m) => [m.name, m.value])) as Record<string, number>;
  };
  const before = await read();
  // count the frames the page itself asks for, without keeping a loop alive
  await page.evaluate(() => {
    const w = window as unknown as { __frames: number };
    w.__frames = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => (w.__frames++, cb(t)));
  });
  await page.waitForTimeout(seconds * 1000);
  const after = await read();
  const asked = await page.evaluate(() => (window as unknown as { __frames: number }).__frames);
  const ms = (k: string) => ((after[k] - before[k]) * 1000).toFixed(1);
  console.log(
    `${label}: over ${seconds} s main-thread task ${ms("TaskDuration")} ms, script ${ms("ScriptDuration")} ms, ` +
      `layout ${ms("LayoutDuration")} ms, style ${ms("RecalcStyleDuration")} ms, ` +
      `animation frames run by the page ${asked}`,
  );
  await cdp.detach();
}

async function main() {
  const session = await startTarnelSession();
  try {
    const idle = await openTarnel(session);
    await settle(idle, 1000);
    await measure(idle, "idle mini pill");
    await idle.close();

    const playing = await openTarnel(session);
    await emitToPage(playing, "spotify-status-update", { title: "Song", artist: "A", is_playing: true, album_art: "" });
    await settle(playing, 1000);
    await measure(playing, "compact pill, track playing (no new reports)");
    // the media loop reports about every 400 ms while a track plays
    await playing.evaluate(() => {
      let pos = 0;
      setInterval(() => {
        pos += 0.4;
        window.__TARNEL_FAKE__!.emit("spotify-status-update", {
          title: "Song", artist: "A", is_playing: true, album_art: "", position_secs: pos, duration_secs: 200,
        });
      }, 400);
    });
    await measure(playing, "compact pill, media reports every 400 ms");
    await playing.close();
  } finally {
    await session.close();
  }
}

void main();
