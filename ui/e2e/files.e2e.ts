// The file tools in Chromium with the fake shell: files dropped on the
// tarnel open the panel with the actions that fit them; rename, properties,
// the paste bar and the crop editor driven with the pointer (screenshots).
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { emitToPage, launchBrowser, openPage, type OpenOptions } from "./browser";
import { labelsCover, ownBackingContrast, pageShot, settleShape } from "./helpers";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

function info(p: string, size = 123456) {
  const name = p.split("/").pop()!;
  const dot = name.lastIndexOf(".");
  const isDir = dot <= 0;
  return { path: p, name, ext: isDir ? "" : name.slice(dot + 1), isDir, size: isDir ? null : size, children: isDir ? 4 : null, exists: true };
}

const TOOLS = { rar: false, sevenZip: true, ffmpeg: true };

async function dropOn(paths: string[], options: OpenOptions = {}) {
  const opened = await openPage(browser, {
    viewport: { width: 600, height: 700 },
    ...options,
    settings: { tarnelEnabled: true, language: "en", ...(options.settings ?? {}) },
    replies: { file_tools: TOOLS, file_inspect: paths.map((p) => info(p)), ...(options.replies ?? {}) },
  });
  const { page } = opened;
  page.setDefaultTimeout(8000);
  await page.waitForSelector("[data-tarnel-content]");
  await page.waitForFunction(() => window.__TARNEL_FAKE__!.callsOf("file_tools").length > 0);
  await emitToPage(page, "tarnel://drag-drop", { type: "drop", paths, position: { x: 1, y: 690 } });
  await page.waitForSelector("[data-file-panel] [data-action-id]");
  await settle(page);
  return opened;
}

const settle = (page: Page) => settleShape(page, 120);

// Playwright's click presses and releases in one task, as a quick tap does:
// the tile must be where it was when the button went down (the shape's layers
// once lost their centring for a frame as an animation ended, and the tap
// missed).
const press = (page: Page, target: string | Locator) =>
  (typeof target === "string" ? page.locator(target) : target).click();

const tileIds = (page: Page) =>
  page.$$eval("[data-file-panel] [data-action-id]", (els) => els.map((e) => e.getAttribute("data-action-id")));

describe("the file panel", () => {
  it.each([
    ["image", ["/home/u/photo.jpg"], ["img_png", "img_webp", "img_ico", "crop", "img_svg", "img_pdf"], 394],
    ["pdf", ["/home/u/report.pdf"], ["pdf_png", "pdf_jpg", "pdf_docx", "pdf_shrink", "zip"], 316],
    ["video", ["/home/u/clip.mkv"], ["vid_mp4", "vid_mp3", "zip", "copy"], 238],
    ["archive", ["/home/u/backup.zip"], ["extract_folder", "copy", "cut", "rename", "props", "trash"], 238],
    ["mixed", ["/home/u/photo.jpg", "/home/u/Projects"], ["zip", "copy", "cut", "rename", "props", "trash"], 238],
  ])("opens for a dropped %s with the actions that fit", async (name, paths, first, height) => {
    const { page, errors, close } = await dropOn(paths);
    try {
      const ids = await tileIds(page);
      expect(ids.slice(0, first.length)).toEqual(first);
      const size = async () => {
        const box = (await page.locator("[data-tarnel-content]").boundingBox())!;
        return [Math.round(box.width), Math.round(box.height)];
      };
      await expect.poll(size).toEqual([360, height]);
      await pageShot(page, `files-${name}.png`);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it.each([
    ["glass", "glass"],
    ["frosted", "glass"],
    ["black", "black"],
  ])("stands on the %s theme's fill: %s", async (menuTheme, fill) => {
    const { page, errors, close } = await dropOn(["/home/u/photo.jpg"], { settings: { menuTheme } });
    try {
      const shown = () =>
        page.$$eval("[data-tarnel-shape] [data-fill]", (els) =>
          els.filter((e) => getComputedStyle(e).opacity === "1").map((e) => (e as HTMLElement).dataset.fill),
        );
      await expect.poll(shown).toEqual([fill]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("shows each tile's name over no text and not over the header's icon", async () => {
    const { page, errors, close } = await dropOn(["/home/u/report.pdf"]);
    try {
      const tiles = page.locator("[data-file-panel] [data-action-id]");
      const backed: number[] = [];
      const hovers = [...Array(await tiles.count()).keys()].map((i) => ({
        name: (i + 1).toString(),
        show: () => tiles.nth(i).hover(),
        hide: async () => {
          backed.push(await ownBackingContrast(page, "[data-action-bubble]"));
          if (i === 1) await pageShot(page, "files-tile-label.png");
          await page.mouse.move(1, 1);
        },
      }));
      expect(await labelsCover(page, "[data-action-bubble]", "[data-file-panel]", "[data-file-kind]", hovers)).toEqual({});
      // and each reads by its own backing, over the next tile's glyph as over any
      expect(Math.min(...backed)).toBeGreaterThanOrEqual(4.5);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("hovering a tile during a drag names it in the header and opens its folder", async () => {
    const { page, close } = await dropOn(["/home/u/Projects"]);
    try {
      const zip = await page.locator('[data-action-id="zip"]').boundingBox();
      const at = { x: zip!.x + zip!.width / 2, y: zip!.y + zip!.height / 2 };
      await emitToPage(page, "tarnel://drag-drop", { type: "enter", paths: ["/home/u/Projects"], position: at });
      await emitToPage(page, "tarnel://drag-drop", { type: "over", position: at });
      await page.waitForSelector('[data-action-id="zip"] [data-fp="open"]');
      await expect.poll(() => page.locator("[data-file-panel]").innerText()).toContain("ZIP");
      await pageShot(page, "files-hover-zip.png");
    } finally {
      await close();
    }
  });

  it("rename: the form holds the name and sends the new one", async () => {
    const { page, close } = await dropOn(["/home/u/a.txt", "/home/u/b.txt", "/home/u/c.txt"], {
      replies: { file_rename: { message: "ok", paths: ["/home/u/notes (1).txt"] } },
    });
    try {
      await press(page, '[data-action-id="rename"]');
      const field = page.locator("[data-file-panel] input");
      await expect.poll(() => field.inputValue()).toBe("a");
      await expect.poll(() => page.locator("[data-file-panel]").innerText()).toContain("Result: a (1).txt, (2)…");
      await settle(page);
      await pageShot(page, "files-rename.png");
      await field.fill("notes");
      await field.press("Enter");
      await page.waitForFunction(() => window.__TARNEL_FAKE__!.callsOf("file_rename").length === 1);
      const calls = await page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("file_rename"));
      expect(calls[0]).toEqual({ paths: ["/home/u/a.txt", "/home/u/b.txt", "/home/u/c.txt"], newName: "notes" });
    } finally {
      await close();
    }
  });

  it("properties: rows of one image with its size in pixels", async () => {
    const props = {
      count: 1, name: "photo.jpg", location: "/home/u", isDir: false, ext: "jpg", size: 2516582, files: 0, folders: 0,
      approx: false, createdMs: null, modifiedMs: Date.UTC(2026, 11, 1, 9, 30), accessedMs: Date.UTC(2026, 11, 14, 8, 5),
      readOnly: true, hidden: false, extra: { key: "fileExtra.dimensions", vars: { w: "4000", h: "3000" } },
    };
    const { page, close } = await dropOn(["/home/u/photo.jpg"], { replies: { file_properties: props } });
    try {
      await press(page, '[data-action-id="props"]');
      await expect.poll(() => page.locator("[data-file-panel]").innerText()).toContain("JPG file · Read-only");
      const text = await page.locator("[data-file-panel]").innerText();
      expect(text).toContain("2.4 MB · 4000");
      expect(text).toMatch(/Created\s+-/);
      await settle(page);
      await pageShot(page, "files-properties.png");
    } finally {
      await close();
    }
  });

  it("copy turns the tarnel into the paste bar, which pastes where it is told", async () => {
    const { page, close } = await dropOn(["/home/u/photo.jpg"], {
      replies: {
        file_action: { message: { key: "fileOk.copied", vars: {} }, output: null },
        file_pick_folder: "/home/u/Projects",
        file_paste: { message: "Done", output: null },
      },
      hold: ["file_paste"],
    });
    try {
      await press(page, '[data-action-id="copy"]');
      await page.getByRole("button", { name: "Pilih folder" }).waitFor();
      await settle(page);
      await pageShot(page, "files-paste-ready.png");
      await press(page, page.getByRole("button", { name: "Pilih folder" }));
      await expect.poll(() => page.locator("[data-tarnel-content]").innerText()).toContain("to Projects");
      await pageShot(page, "files-paste-running.png");
      await page.evaluate(() => window.__TARNEL_FAKE__!.release("file_paste"));
      const call = await page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("file_paste")[0]);
      expect(call).toEqual({ paths: ["/home/u/photo.jpg"], dest: "/home/u/Projects", cut: false });
    } finally {
      await close();
    }
  });
});

// An 800 x 600 picture as the preview of a 4000 x 3000 photo.
const PREVIEW_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600"><defs><linearGradient id="g"><stop offset="0" stop-color="#f97316"/><stop offset="1" stop-color="#3b82f6"/></linearGradient></defs><rect width="800" height="600" fill="url(#g)"/><circle cx="400" cy="300" r="160" fill="#fde047"/></svg>';

describe("the crop editor", () => {
  it("is dragged with the pointer and applies the rectangle in source pixels", async () => {
    const { page, errors, close } = await dropOn(["/home/u/photo.jpg"], {
      replies: {
        file_crop_preview: { dataUrl: `data:image/svg+xml;base64,${Buffer.from(PREVIEW_SVG).toString("base64")}`, width: 4000, height: 3000 },
        file_crop_apply: { message: "ok", output: "/home/u/photo.jpg" },
      },
    });
    try {
      await press(page, '[data-action-id="crop"]');
      await page.waitForSelector("[data-crop-frame]");
      await settle(page);
      const frameSize = async () => {
        const frame = (await page.locator("[data-crop-frame]").boundingBox())!;
        return [Math.round(frame.width), Math.round(frame.height)];
      };
      await expect.poll(frameSize).toEqual([400, 300]);
      await pageShot(page, "files-crop-open.png");
      // The south-east handle (its visible quarter is inside the image) 100 px
      // left and 50 px up: 1000 and 500 source pixels.
      const se = await page.locator('[data-handle="se"]').boundingBox();
      const sx = se!.x + 3;
      const sy = se!.y + 3;
      await page.mouse.move(sx, sy);
      await page.mouse.down();
      await page.mouse.move(sx - 50, sy - 25, { steps: 4 });
      await page.mouse.move(sx - 100, sy - 50, { steps: 4 });
      await page.mouse.up();
      // Then move the frame 30 px right and 20 px down.
      const moved = await page.locator("[data-crop-frame]").boundingBox();
      await page.mouse.move(moved!.x + 100, moved!.y + 100);
      await page.mouse.down();
      await page.mouse.move(moved!.x + 130, moved!.y + 120, { steps: 5 });
      await page.mouse.up();
      await expect.poll(() => page.getByLabel("Lebar").inputValue()).toBe("3000");
      await expect.poll(() => page.getByLabel("Tinggi").inputValue()).toBe("2500");
      await pageShot(page, "files-crop-dragged.png");
      await press(page, page.getByRole("button", { name: "Terapkan" }));
      await page.waitForFunction(() => window.__TARNEL_FAKE__!.callsOf("file_crop_apply").length === 1);
      const call = await page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("file_crop_apply")[0]);
      expect(call).toEqual({ path: "/home/u/photo.jpg", x: 300, y: 200, width: 3000, height: 2500 });
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
