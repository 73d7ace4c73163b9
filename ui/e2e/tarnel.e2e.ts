// Screenshots of the tarnel's pill, notch and tab in their compact and mini
// forms, with checks of the reported rectangle and of the pixels: black
// inside the shape, transparent around it.
//   node_modules/.bin/jiti e2e/tarnel.e2e.ts [output folder]
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { emitToPage, openTarnel, settle, startTarnelSession } from "./tarnelPage";

const out = path.resolve(process.argv[2] ?? process.env.TARNEL_SHOTS ?? "/tmp/tarnel-shots");
mkdirSync(out, { recursive: true });

const PLAYING = { title: "Weightless", artist: "Test Band", is_playing: true, album_art: "", position_secs: 1, duration_secs: 200 };

interface Case {
  style: "pill" | "notch" | "tab";
  form: "compact" | "mini";
  width: number;
  height: number;
  top: number;
}

const cases: Case[] = [
  { style: "pill", form: "compact", width: 128, height: 38, top: 6 },
  { style: "pill", form: "mini", width: 60, height: 30, top: 6 },
  { style: "notch", form: "compact", width: 128, height: 38, top: 0 },
  { style: "notch", form: "mini", width: 60, height: 30, top: 0 },
  { style: "tab", form: "compact", width: 128, height: 38, top: 0 },
  { style: "tab", form: "mini", width: 60, height: 30, top: 0 },
];

// RGBA of one page pixel, read back from a screenshot with transparency.
async function pixels(png: Buffer, page: import("playwright-core").Page, points: [number, number][]) {
  return page.evaluate(
    async ([data, pts]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext("2d")!;
      g.drawImage(img, 0, 0);
      return (pts as [number, number][]).map(([x, y]) => [...g.getImageData(x, y, 1, 1).data]);
    },
    [png.toString("base64"), points] as const,
  );
}

async function main() {
  const session = await startTarnelSession();
  let failures = 0;
  try {
    for (const c of cases) {
      const name = `${c.style}-${c.form}`;
      try {
        const page = await openTarnel(session, { style: c.style });
        // the settings have arrived once the reservation follows the style
        const reserve = Math.ceil(c.top + 38 + 6);
        await page.waitForFunction((r) => window.__TARNEL_FAKE__!.callsOf("tarnel_set_reserve").at(-1)?.height === r, reserve);
        if (c.form === "compact") await emitToPage(page, "spotify-status-update", PLAYING);
        const rects = (await settle(page)) as { rects: number[][] };
        const left = 300 - c.width / 2;
        assert.deepEqual(rects.rects, [[left - 2, c.top - 2, c.width + 4, c.height + 4]], `${name}: hit rectangle`);

        const file = path.join(out, `${name}.png`);
        const png = await page.screenshot({ path: file, omitBackground: true });
        const [inside, leftOut, rightOut, below, corner] = await pixels(png, page, [
          [300, c.top + Math.floor(c.height / 2)],
          [left - 6, c.top + 10],
          [left + c.width + 20, c.top + 10],
          [300, c.top + c.height + 8],
          [2, 2],
        ]);
        assert.ok(inside[3] === 255 && inside[0] < 16 && inside[1] < 16 && inside[2] < 16, `${name}: inside ${inside}`);
        for (const p of [rightOut, below, corner]) assert.equal(p[3], 0, `${name}: outside ${p}`);
        // notch and tab fill the concave shoulder next to the top corners
        if (c.style === "pill") assert.equal(leftOut[3], 0, `${name}: beside ${leftOut}`);
        console.log(`ok ${name} -> ${file}`);
        await page.close();
      } catch (err) {
        failures++;
        console.error(`FAIL ${name}:`, err instanceof Error ? err.message : err);
      }
    }
  } finally {
    await session.close();
  }
  if (failures) process.exit(1);
}

void main();
