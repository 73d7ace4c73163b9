// Files dragged onto the real tarnel under Xvfb by a drag source of our own
// (a GTK window offering text/uri-list, driven with xdotool): the drop opens
// the file panel, a drop on a tile runs its action on the real files (a PNG
// of a photo, a zip of a folder), the result lands beside the source and the
// success sound plays.
import { execFile, type ChildProcess } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { centreOf, screenShot, showDragSource, sleep, steady, until, xdotool as xdotoolOn } from "../helpers";
import { nativeExecutable, recordEvent, startNative, type NativeApp } from "../native";

const exe = nativeExecutable();
const run = promisify(execFile);
const SOUNDS = path.resolve(__dirname, "../../src/assets/sounds");

// Length of a PCM WAV file in seconds, from its header.
function wavSeconds(file: string): number {
  const b = readFileSync(file);
  const byteRate = b.readUInt32LE(28);
  let at = 12;
  while (at + 8 <= b.length) {
    const id = b.toString("ascii", at, at + 4);
    const size = b.readUInt32LE(at + 4);
    if (id === "data") return size / byteRate;
    at += 8 + size + (size % 2);
  }
  throw new Error(`${file}: no data chunk`);
}

// The name of the sample whose length is nearest to a played buffer's.
function soundOf(seconds: number): string {
  let best = "";
  let gap = Infinity;
  for (const f of readdirSync(SOUNDS)) {
    const d = Math.abs(wavSeconds(path.join(SOUNDS, f)) - seconds);
    if (d < gap) [best, gap] = [f.replace(/\.wav$/, ""), d];
  }
  return best;
}

// Records every voice the page starts, by the length of its buffer.
const SPY_ON_VOICES = `(() => {
  if (window.__voices) return true;
  window.__voices = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    window.__voices.push(this.buffer ? this.buffer.duration : -1);
    return start.apply(this, args);
  };
  return true;
})()`;

describe.skipIf(!exe)("files dropped on the real tarnel", () => {
  let app: NativeApp;
  let work: string;
  const sources: ChildProcess[] = [];
  const xdotool = (...args: string[]) => xdotoolOn(app, ...args);

  beforeAll(async () => {
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en", fileDrop: true });
    work = await mkdtemp(path.join(tmpdir(), "tarnel-drop-"));
    await mkdir(path.join(work, "Holiday"));
    await writeFile(path.join(work, "Holiday", "notes.txt"), "sea and sand\n");
    // A real JPEG photo of 64 x 48 pixels.
    await run("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=c=orange:s=64x48", "-frames:v", "1", path.join(work, "photo.jpg")]);
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    await app.waitFor("main", SPY_ON_VOICES, true);
  });
  afterAll(async () => {
    for (const s of sources) s.kill();
    await app?.close();
    await rm(work, { recursive: true, force: true });
  });

  // Shows the drag source at (40, 500) offering the files; resolves once shown.
  async function dragSource(files: string[]): Promise<ChildProcess> {
    const proc = await showDragSource(app, 40, 500, files);
    sources.push(proc);
    return proc;
  }

  // Whether the page has heard a drag event of one of `types` since the recording began.
  const heard = (...types: string[]) =>
    app.evaluate<boolean>("main", `window.__dragHeard.some((e) => ${JSON.stringify(types)}.includes(e.type))`);

  // Presses on the source, moves in steps to the target and lets go.
  async function dragTo(files: string[], selector: string) {
    const source = await dragSource(files);
    // aimed where the target rests: the tiles spring in
    const [tx, ty] = await steady(() => centreOf(app, selector), 60);
    await xdotool("mousemove", "100", "560");
    await xdotool("mousedown", "1");
    try {
      for (let i = 1; i <= 12; i++) {
        await xdotool("mousemove", String(Math.round(100 + ((tx - 100) * i) / 12)), String(Math.round(560 + ((ty - 560) * i) / 12)));
        await sleep(40);
      }
      // The window takes the pointer once it is over the shape.
      await app.waitForWindow("main", (w) => !w.ignoreCursor);
      // The drag tells the page where it is now; the release drops there.
      await app.evaluate("main", recordEvent("tarnel://drag-drop", "__dragHeard"));
      await xdotool("mousemove", String(tx + 1), String(ty));
      await until(() => heard("enter", "over"), (v) => v);
      await xdotool("mouseup", "1");
      // the source hands its data over before it may go
      await until(() => heard("drop"), (v) => v);
    } catch (err) {
      // a drag that went wrong leaves no button down for the next test
      await xdotool("mouseup", "1").catch(() => undefined);
      throw err;
    } finally {
      source.kill();
    }
  }

  const listing = () => readdirSync(work).sort();
  const played = async () => (await app.evaluate<number[]>("main", "window.__voices")).map(soundOf);

  it("a photo dropped on the tarnel opens the panel; dropped on PNG it is converted beside itself", async () => {
    const photo = path.join(work, "photo.jpg");
    await app.waitFor("main", "Math.round(document.querySelector('[data-tarnel-content]').getBoundingClientRect().width)", 60);
    await dragTo([photo], "[data-tarnel-content]");
    await app.waitFor("main", "!!document.querySelector('[data-file-panel] [data-action-id=\"img_png\"]')", true);
    await app.waitFor("main", "document.querySelector('[data-file-panel]').innerText.includes('photo.jpg')", true);
    await sleep(700); // the tiles spring in, for the picture
    await screenShot(app, "native-file-panel.png");
    expect(await played()).toContain("drop");

    await dragTo([photo], '[data-action-id="img_png"]');
    await expect.poll(listing, { timeout: 20_000 }).toEqual(["Holiday", "photo.jpg", "photo.png"]);
    expect(readFileSync(path.join(work, "photo.png")).subarray(1, 4).toString()).toBe("PNG");
    await expect.poll(played).toContain("checklist");
  });

  it("a folder dropped on ZIP is zipped beside itself", async () => {
    const folder = path.join(work, "Holiday");
    await app.evaluate("main", "window.__voices.length = 0");
    // The panel of the photo cleared itself after its action.
    await app.waitFor("main", "!!document.querySelector('[data-file-panel]')", false);
    await dragTo([folder], "[data-tarnel-content]");
    await app.waitFor("main", "!!document.querySelector('[data-file-panel] [data-action-id=\"zip\"]')", true);
    await dragTo([folder], '[data-action-id="zip"]');
    // The archive is moved in from its work folder, which is removed a moment later.
    await expect.poll(listing, { timeout: 20_000 }).toEqual(["Holiday", "Holiday.zip", "photo.jpg", "photo.png"]);
    const { stdout } = await run("bsdtar", ["-tf", path.join(work, "Holiday.zip")]);
    expect(stdout.split("\n").filter(Boolean).sort()).toEqual(["Holiday/", "Holiday/notes.txt"]);
    await expect.poll(played).toContain("checklist");
  });
});
