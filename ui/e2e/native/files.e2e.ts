// The file tools of the real executable under Xvfb: the page calls them
// through the bridge on files in a temporary folder, and the results are
// checked on disk.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { nativeExecutable, rawCalls, startNative, type NativeApp } from "../native";

const exe = nativeExecutable();

interface Reply {
  ok: boolean;
  value: unknown;
}

/** One command through the page's bridge, as the page's invoke posts it; a value sent as text is read as JSON. */
async function call(app: NativeApp, cmd: string, args: Record<string, unknown>): Promise<Reply> {
  const [reply] = await app.evaluate<Reply[]>("main", rawCalls([{ cmd, args }]));
  return { ok: reply.ok, value: typeof reply.value === "string" ? JSON.parse(reply.value) : reply.value };
}

describe.skipIf(!exe)("the file tools", () => {
  let app: NativeApp;
  let work: string;
  beforeAll(async () => {
    app = await startNative(exe!, { language: "en", languageChosen: true, tarnelEnabled: true });
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
    work = path.join(app.home, "work");
    await mkdir(path.join(work, "src", "Docs"), { recursive: true });
    await mkdir(path.join(work, "dst"), { recursive: true });
    await writeFile(path.join(work, "src", "Report.PDF"), "12345");
    await writeFile(path.join(work, "src", "Docs", "a.txt"), "A");
    await writeFile(path.join(work, "dst", "Report.PDF"), "old");
  });
  afterAll(async () => {
    await app?.close();
  });

  it("inspects the dropped paths", async () => {
    const report = path.join(work, "src", "Report.PDF");
    const reply = await call(app, "file_inspect", { paths: [report, path.join(work, "src", "Docs"), path.join(work, "gone")] });
    expect(reply).toEqual({
      ok: true,
      value: [
        { path: report, name: "Report.PDF", ext: "pdf", isDir: false, size: 5, children: null, exists: true },
        { path: path.join(work, "src", "Docs"), name: "Docs", ext: "", isDir: true, size: null, children: 1, exists: true },
        { path: path.join(work, "gone"), name: "gone", ext: "", isDir: false, size: null, children: null, exists: false },
      ],
    });
    const tools = await call(app, "file_tools", {});
    // This machine has 7-Zip and ffmpeg (the set-up installs them). The
    // harness hands back objects with sorted keys: their order is checked natively.
    expect(tools).toEqual({ ok: true, value: { rar: false, sevenZip: true, ffmpeg: true } });
  });

  it("copies, then pastes beside an existing file without replacing it", async () => {
    const report = path.join(work, "src", "Report.PDF");
    expect(await call(app, "file_action", { action: "copy", paths: [report] })).toEqual({
      ok: true,
      value: { message: { key: "fileOk.copied", vars: {} }, output: null },
    });
    const pasted = await call(app, "file_paste", { paths: [report], dest: path.join(work, "dst"), cut: false });
    expect(pasted).toEqual({
      ok: true,
      value: { message: { key: "fileOk.pasted", vars: { folder: "dst" } }, output: path.join(work, "dst", "Report - Copy.PDF") },
    });
    expect(readFileSync(path.join(work, "dst", "Report - Copy.PDF"), "utf8")).toBe("12345");
    expect(readFileSync(path.join(work, "dst", "Report.PDF"), "utf8")).toBe("old");
    const self = await call(app, "file_paste", { paths: [path.join(work, "src")], dest: path.join(work, "src", "Docs"), cut: true });
    expect(self).toEqual({ ok: false, value: { key: "fileErr.pasteIntoSelf", vars: { name: "src" } } });
  });

  it("renames and refuses a taken or reserved name", async () => {
    const a = path.join(work, "src", "Docs", "a.txt");
    expect(await call(app, "file_rename", { paths: [a], newName: "  b.txt " })).toEqual({
      ok: true,
      value: { message: { key: "fileOk.renamed", vars: { name: "b.txt" } }, paths: [path.join(work, "src", "Docs", "b.txt")] },
    });
    await writeFile(path.join(work, "src", "Docs", "c.txt"), "C");
    const b = path.join(work, "src", "Docs", "b.txt");
    expect(await call(app, "file_rename", { paths: [b], newName: "c.txt" })).toEqual({
      ok: false,
      value: { key: "fileErr.exists", vars: { name: "c.txt" } },
    });
    expect(await call(app, "file_rename", { paths: [b], newName: "aux.txt" })).toEqual({
      ok: false,
      value: { key: "fileErr.nameReserved", vars: { name: "AUX" } },
    });
    expect(readFileSync(path.join(work, "src", "Docs", "c.txt"), "utf8")).toBe("C");
  });

  it("moves items to the freedesktop Trash with their records", async () => {
    const docs = path.join(work, "src", "Docs");
    expect(await call(app, "file_action", { action: "trash", paths: [docs] })).toEqual({
      ok: true,
      value: { message: { key: "fileOk.trashed", vars: {} }, output: null },
    });
    expect(existsSync(docs)).toBe(false);
    const trash = path.join(app.home, "data", "Trash");
    expect(readdirSync(path.join(trash, "files"))).toEqual(["Docs"]);
    expect(readdirSync(path.join(trash, "files", "Docs")).sort()).toEqual(["b.txt", "c.txt"]);
    const info = readFileSync(path.join(trash, "info", "Docs.trashinfo"), "utf8");
    expect(info).toMatch(new RegExp(`^\\[Trash Info\\]\\nPath=${docs.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}\\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\n$`));
    expect(await call(app, "file_action", { action: "trash", paths: [docs] })).toEqual({
      ok: false,
      value: { key: "fileErr.notFound", vars: { name: docs } },
    });
  });

  it("zips a dropped folder and unpacks the archive beside it, replacing nothing", async () => {
    const album = path.join(work, "album");
    await mkdir(path.join(album, "deep"), { recursive: true });
    await writeFile(path.join(album, "deep", "one.txt"), "one");
    await writeFile(path.join(work, "album.zip"), "taken");
    const zipped = await call(app, "file_action", { action: "zip", paths: [album] });
    expect(zipped).toEqual({
      ok: true,
      value: { message: { key: "fileOk.created", vars: { name: "album (1).zip" } }, output: path.join(work, "album (1).zip") },
    });
    expect(readFileSync(path.join(work, "album.zip"), "utf8")).toBe("taken");
    const unpacked = await call(app, "file_action", { action: "extract_folder", paths: [path.join(work, "album (1).zip")] });
    expect(unpacked).toEqual({
      ok: true,
      value: { message: { key: "fileOk.extracted", vars: {} }, output: path.join(work, "album (1)") },
    });
    expect(readFileSync(path.join(work, "album (1)", "album", "deep", "one.txt"), "utf8")).toBe("one");
    // No working folder is left beside them.
    expect(readdirSync(work).filter((n) => n.startsWith(".tarnel"))).toEqual([]);
    const props = await call(app, "file_properties", { paths: [album] });
    expect(props.ok).toBe(true);
    expect(props.value).toMatchObject({ count: 1, name: "album", isDir: true, files: 1, folders: 1, size: 3, extra: null });
  });
});
