import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { DRAG_DROP_EVENT } from "../bridge/protocol";
import { useFileDrop, type FileDropOptions } from "./useFileDrop";

const played = vi.hoisted(() => [] as string[]);
const preloads = vi.hoisted(() => ({ count: 0 }));
vi.mock("../shared", async (original) => ({
  ...(await original<typeof import("../shared")>()),
  playSound: (name: string) => played.push(name),
  preloadSounds: () => {
    preloads.count += 1;
    return Promise.resolve();
  },
}));

let shell: FakeShell;
let tileUnderPointer: string | null = null;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function info(path: string) {
  const name = path.split("/").pop()!;
  const dot = name.lastIndexOf(".");
  const isDir = dot <= 0;
  return { path, name, ext: isDir ? "" : name.slice(dot + 1), isDir, size: 10, children: isDir ? 2 : null, exists: true };
}

async function drag(payload: unknown) {
  shell.emit(DRAG_DROP_EVENT, payload);
  await advance(1);
}
const at = { x: 10, y: 10 };

async function mount(opts: FileDropOptions = {}) {
  const hook = renderHook(() => useFileDrop(opts));
  await advance(1);
  return hook;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  played.length = 0;
  preloads.count = 0;
  tileUnderPointer = null;
  document.elementFromPoint = () => {
    if (tileUnderPointer === null) return document.body;
    const el = document.createElement("button");
    el.setAttribute("data-action-id", tileUnderPointer);
    return el;
  };
  shell = installFakeShell({ label: "main", lenient: true, replies: { file_tools: { rar: false, sevenZip: false, ffmpeg: false } } });
  shell.handle("file_inspect", (a) => (a.paths as string[]).map((p) => (p.includes("gone") ? { ...info(p), exists: false } : info(p))));
  shell.reply("file_action", { message: { key: "fileOk.done", vars: {} }, output: null });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useFileDrop drags", () => {
  // The audio engine starts in the web process only once a drag comes: a
  // window no file was dragged to never holds it.
  it.each([
    [true, 1],
    [false, 0],
  ])("with sounds %s the samples load on the first drag that enters, not at mount", async (sounds, want) => {
    await mount({ sounds });
    expect(preloads.count).toBe(0);
    await drag({ type: "enter", paths: ["/d/a.png"], position: at });
    expect(preloads.count).toBe(want);
  });

  it("a drag entering shows its items, over a tile hovers it once per frame, leaving clears", async () => {
    const { result } = await mount();
    await drag({ type: "enter", paths: ["/d/a.png"], position: at });
    await advance(1);
    expect(result.current).toMatchObject({ active: true, hovering: true, hoverId: null, view: "menu" });
    expect(result.current.items.map((i) => i.kind)).toEqual(["image"]);
    tileUnderPointer = "zip";
    await drag({ type: "over", position: at });
    await drag({ type: "over", position: at });
    await advance(20);
    expect(result.current.hoverId).toBe("zip");
    expect(played).toEqual(["choose"]);
    await drag({ type: "leave" });
    expect(result.current).toMatchObject({ active: false, items: [], hoverId: null });
  });

  it("a drag whose paths all vanished opens nothing; keepOnLeave keeps the items", async () => {
    const { result } = await mount({ keepOnLeave: () => true });
    await drag({ type: "enter", paths: ["/d/gone.png"], position: at });
    await advance(1);
    expect(result.current.active).toBe(false);
    await drag({ type: "enter", paths: ["/d/a.png"], position: at });
    await advance(1);
    await drag({ type: "leave" });
    expect(result.current.items).toHaveLength(1);
  });

  it("a drop outside the tiles keeps the panel open with the dropped items", async () => {
    const { result } = await mount();
    await drag({ type: "drop", paths: ["/d/a.pdf", "/d/b.pdf"], position: at });
    await advance(1);
    expect(result.current).toMatchObject({ active: true, hovering: false });
    expect(result.current.actions[0].id).toBe("pdf_png");
    expect(played).toEqual(["drop"]);
    expect(shell.callsOf("tarnel_focus")).toHaveLength(1);
    expect(shell.callsOf("file_action")).toHaveLength(0);
  });

  it.each([
    [true, "arms trash and runs nothing"],
    [false, "runs trash at once"],
  ])("a drop on trash with confirmDanger %s %s", async (confirm) => {
    const { result } = await mount({ confirmDanger: confirm });
    tileUnderPointer = "trash";
    await drag({ type: "drop", paths: ["/d/a.png"], position: at });
    await advance(1);
    expect(result.current.armedId).toBe(confirm ? "trash" : null);
    expect(shell.callsOf("file_action")).toEqual(confirm ? [] : [{ action: "trash", paths: ["/d/a.png"] }]);
  });

  it("a dropped zip waits for the folder animation before its sound and its clearing", async () => {
    const { result } = await mount();
    tileUnderPointer = "zip";
    await drag({ type: "drop", paths: ["/d/f"], position: at });
    await advance(1);
    expect(result.current.status).toEqual({ zip: "done" });
    expect(played).toEqual(["drop"]);
    await advance(590);
    expect(played).toEqual(["drop"]);
    await advance(20);
    expect(played).toEqual(["drop", "checklist"]);
    await advance(1050);
    expect(result.current.active).toBe(true);
    await advance(100);
    expect(result.current.active).toBe(false);
  });

  it("a drop on the cancel target clears; an unknown id leaves the panel alone", async () => {
    const { result } = await mount();
    tileUnderPointer = "cancel";
    await drag({ type: "drop", paths: ["/d/a.png"], position: at });
    await advance(1);
    expect(result.current.active).toBe(false);
    tileUnderPointer = "pdf_png";
    await drag({ type: "drop", paths: ["/d/a.png"], position: at });
    await advance(1);
    expect(result.current.active).toBe(true);
    expect(shell.callsOf("file_convert")).toHaveLength(0);
  });
});

describe("useFileDrop actions", () => {
  async function withItems(paths: string[], opts: FileDropOptions = {}) {
    const hook = await mount(opts);
    await drag({ type: "drop", paths, position: at });
    await advance(1);
    return hook;
  }

  it("copy: done without a sound, clears after 550 ms and leaves a paste ready", async () => {
    const { result } = await withItems(["/d/a.png"]);
    shell.reply("file_action", { message: { key: "fileOk.copied", vars: { n: 1 } }, output: null });
    act(() => {
      void result.current.run("copy");
    });
    await advance(1);
    expect(result.current.status).toEqual({ copy: "done" });
    expect(result.current.message).not.toBe("");
    expect(played).toEqual(["drop"]);
    await advance(550);
    expect(result.current.active).toBe(false);
    expect(result.current.paste).toMatchObject({ mode: "copy", phase: "ready" });
  });

  it("conversions go to file_convert, the rest to file_action", async () => {
    const { result } = await withItems(["/d/a.png"]);
    shell.reply("file_convert", { message: "ok", output: "/d/a.ico" });
    act(() => {
      void result.current.run("img_ico");
    });
    act(() => {
      void result.current.run("img_png");
    });
    await advance(1);
    expect(shell.callsOf("file_convert")).toEqual([{ action: "img_ico", paths: ["/d/a.png"] }]);
    expect(shell.callsOf("file_action")).toEqual([]); // img_png does not fit a png
  });

  it("a failing action keeps its error and message until the user acts", async () => {
    const { result } = await withItems(["/d/f"]);
    shell.fail("file_action", { key: "fileErr.withFile", vars: { name: "f", detail: "no" } });
    act(() => {
      void result.current.run("zip");
    });
    await advance(5000);
    expect(result.current.status).toEqual({ zip: "error" });
    expect(result.current.message).toContain("f");
    shell.fail("file_action", {});
    act(() => {
      void result.current.run("zip");
    });
    await advance(1);
    expect(result.current.message).toBe("Aksi gagal");
  });

  it("properties: a late answer after back is dropped", async () => {
    const { result } = await withItems(["/d/a.png"]);
    shell.fail("file_properties", "no");
    act(() => {
      void result.current.run("props");
    });
    expect(result.current).toMatchObject({ view: "props", propsState: { loading: true } });
    act(() => {
      void result.current.back();
    });
    await advance(1);
    expect(result.current).toMatchObject({ view: "menu", propsState: null });
    shell.reply("file_properties", { count: 1, extra: { key: "fileExtra.pages", vars: { n: 3 } } });
    act(() => {
      void result.current.run("props");
    });
    await advance(1);
    expect(result.current.propsState?.data?.extra).toMatch(/3/);
  });

  it("rename replaces the selection with the renamed paths", async () => {
    const { result } = await withItems(["/d/a.png"]);
    act(() => {
      void result.current.run("rename");
    });
    expect(result.current.view).toBe("rename");
    shell.reply("file_rename", { message: "ok", paths: ["/d/b.png"] });
    act(() => {
      void result.current.renameRun("b");
    });
    await advance(1);
    expect(shell.callsOf("file_rename")).toEqual([{ paths: ["/d/a.png"], newName: "b" }]);
    expect(result.current).toMatchObject({ view: "menu", status: { rename: "done" } });
    expect(result.current.items[0].name).toBe("b.png");
    expect(played).toContain("checklist");
  });

  it("crop sends the rectangle with the first item's path; a failure keeps the editor", async () => {
    const { result } = await withItems(["/d/a.png"], { crop: true });
    act(() => {
      void result.current.run("crop");
    });
    expect(result.current.view).toBe("crop");
    shell.fail("file_crop_apply", "");
    act(() => {
      void result.current.cropRun({ x: 1, y: 2, width: 3, height: 4 });
    });
    await advance(1);
    expect(shell.callsOf("file_crop_apply")).toEqual([{ path: "/d/a.png", x: 1, y: 2, width: 3, height: 4 }]);
    expect(result.current).toMatchObject({ view: "crop", status: {}, message: "Gagal crop gambar" });
  });
});

describe("useFileDrop paste", () => {
  async function ready(mode: "copy" | "cut" = "cut") {
    const hook = await mount();
    act(() => hook.result.current.adoptPaste([{ path: "/d/a.png", name: "a.png", ext: "png", isDir: false, size: 1, children: null, kind: "image" }], mode));
    return hook;
  }

  it("paste here with no Explorer window goes to the Desktop and ends after 1300 ms", async () => {
    shell.fail("file_explorer_folder", "none");
    shell.handle("plugin:path|resolve_directory", () => "/home/u/Desktop/");
    shell.reply("file_paste", { message: "ok", output: null });
    const { result } = await ready();
    act(() => {
      void result.current.pasteRun();
    });
    await advance(5);
    expect(shell.callsOf("file_paste")).toEqual([{ paths: ["/d/a.png"], dest: "/home/u/Desktop", cut: true }]);
    expect(result.current.paste?.phase).toBe("done");
    await advance(1300);
    expect(result.current.paste).toBeNull();
  });

  it("browse cancelled returns to ready; a failure can be retried and dismissed", async () => {
    shell.reply("file_pick_folder", null);
    const { result } = await ready("copy");
    act(() => {
      void result.current.pasteBrowse();
    });
    expect(result.current.paste?.phase).toBe("picking");
    await advance(1);
    expect(result.current.paste).toMatchObject({ phase: "ready", message: undefined });
    shell.reply("file_pick_folder", "/x");
    shell.fail("file_paste", "");
    act(() => {
      void result.current.pasteBrowse();
    });
    await advance(1);
    expect(result.current.paste).toMatchObject({ phase: "error", message: "Gagal menempel", dest: "/x" });
    act(() => {
      void result.current.pasteDismiss();
    });
    expect(result.current.paste).toBeNull();
  });

  it("a paste replaced by a new copy meanwhile stays silent", async () => {
    shell.fail("file_explorer_folder", "none");
    shell.handle("plugin:path|resolve_directory", () => "/home/u/Desktop");
    const { result } = await ready();
    shell.reply("file_paste", { message: "ok", output: null });
    act(() => {
      void result.current.pasteRun();
    });
    act(() => {
      void result.current.adoptPaste([{ path: "/d/b", name: "b", ext: "", isDir: true, size: null, children: 0, kind: "folder" }], "copy");
    });
    await advance(1);
    expect(result.current.paste).toMatchObject({ phase: "ready", mode: "copy" });
    expect(played).not.toContain("checklist");
  });
});
