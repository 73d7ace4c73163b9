import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { DRAG_DROP_EVENT } from "../bridge/protocol";
import { RadialRoot } from "./RadialRoot";

vi.mock("../shared", async (original) => ({
  ...(await original<typeof import("../shared")>()),
  playSound: () => {},
  preloadSounds: () => Promise.resolve(),
}));

let shell: FakeShell;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const FOLDER = "/d/Holiday";
const at = { x: 10, y: 10 };

async function send(event: string, payload: unknown) {
  expect(shell.emit(event, payload)).toBe(true);
  await advance(1);
}
const drag = (payload: unknown) => send(DRAG_DROP_EVENT, payload);

// What the OS drag sees under its point: a slice of the ring by its action id.
let underPointer: string | null = null;

async function mount() {
  const view = render(<RadialRoot />);
  await advance(1);
  return view;
}

// The watcher raises the window, the OS drag of a folder enters it.
async function startDrag(anchor: [number, number] = [300, 200]) {
  await send("radial-start", anchor);
  await drag({ type: "enter", paths: [FOLDER], position: at });
  await advance(1);
}

const ring = () => document.querySelector<HTMLElement>("[data-radial-root]");
const slice = (id: string) => document.querySelector<SVGElement>(`[data-radial-root] [data-action-id="${id}"]`);
const keeps = () => shell.callsOf("radial_overlay_keep").map((a) => a.on);
const actions = () => shell.callsOf("file_action");

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  underPointer = null;
  document.elementFromPoint = () => (underPointer === null ? document.body : slice(underPointer) ?? document.body);
  shell = installFakeShell({
    label: "radial",
    lenient: true,
    replies: { file_tools: { rar: false, sevenZip: false, ffmpeg: false } },
  });
  shell.handle("file_inspect", (a) =>
    (a.paths as string[]).map((p) => ({ path: p, name: p.split("/").pop(), ext: "", isDir: true, size: 0, children: 1, exists: true })),
  );
  shell.reply("file_action", { message: { key: "fileOk.done", vars: {} }, output: null });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("RadialRoot", () => {
  it("clears the page's background, shows the ring at the anchor of the drag and follows it", async () => {
    await mount();
    for (const el of [document.documentElement, document.body, document.getElementById("root")].filter(Boolean))
      expect(el!.style.getPropertyPriority("background")).toBe("important");
    expect(ring()).toBeNull();
    expect(shell.subscriptions()).toEqual(expect.arrayContaining(["radial-start", "radial-anchor", "radial-release"]));

    await startDrag([300, 200]);
    expect(ring()!.style.transform).toBe("translate(140px, 40px)");
    expect(slice("zip")).not.toBeNull();
    expect(keeps()).toEqual([false, true]); // the native side keeps the window while the menu is open

    await send("radial-anchor", [310, 260]);
    expect(ring()!.style.transform).toBe("translate(150px, 100px)");
    await send("radial-anchor", ["x", 1]); // not a point: ignored
    await send("radial-anchor", [1, 2, 3]);
    expect(ring()!.style.transform).toBe("translate(150px, 100px)");
  });

  // The release timer: outside clears at once (and a drop after it opens
  // nothing), inside waits 500 ms for the OS drop, a drop within them keeps
  // the menu, a new drag cancels the wait.
  it.each([
    { name: "outside clears at once", inside: false, after: [], clearedBy: 0 },
    // The drop a drag source still sent to the window after an outside release
    { name: "outside, then the OS drop, stays cleared", inside: false, after: ["drop"], clearedBy: 0 },
    { name: "inside without a drop clears 500 ms later", inside: true, after: [], clearedBy: 500 },
    { name: "inside with a drop keeps the menu", inside: true, after: ["drop"], clearedBy: null },
    { name: "inside, then a new drag, keeps the new menu", inside: true, after: ["start"], clearedBy: null },
  ])("a release $name", async ({ inside, after, clearedBy }) => {
    await mount();
    await startDrag();
    await drag({ type: "leave" }); // the drag left the window while the ring was up: kept
    expect(keeps().at(-1)).toBe(true);
    await send("radial-release", inside);
    for (const step of after) {
      await advance(100);
      if (step === "drop") await drag({ type: "drop", paths: [FOLDER], position: at });
      else await startDrag([500, 400]);
    }
    if (clearedBy === null) {
      await advance(2000);
      expect(keeps().at(-1)).toBe(true);
      return;
    }
    if (clearedBy > 0) {
      await advance(clearedBy - 2);
      expect(keeps().at(-1)).toBe(true);
      await advance(2);
    }
    expect(keeps().at(-1)).toBe(false);
  });

  it("a drop on a slice runs that action on the dragged files", async () => {
    await mount();
    await startDrag();
    underPointer = "zip";
    await drag({ type: "over", position: at });
    await advance(20);
    await send("radial-release", true);
    await drag({ type: "drop", paths: [FOLDER], position: at });
    await advance(1);
    expect(actions()).toEqual([{ action: "zip", paths: [FOLDER] }]);
    await advance(600); // past the release wait: the menu stays to show the result
    expect(keeps().at(-1)).toBe(true);
    expect(slice("zip")!.querySelector("path")).not.toBeNull();
  });

  it("a click runs a slice once, the centre cancels, a press outside the ring clears", async () => {
    await mount();
    await startDrag();
    await send("radial-release", true);
    await drag({ type: "drop", paths: [FOLDER], position: at }); // dropped on no slice: the menu waits for a click
    fireEvent.click(slice("zip")!);
    await advance(1);
    expect(actions()).toEqual([{ action: "zip", paths: [FOLDER] }]);

    // Pressing inside the ring keeps it; outside clears it.
    fireEvent.pointerDown(slice("copy")!);
    await advance(1);
    expect(keeps().at(-1)).toBe(true);
    fireEvent.pointerDown(document.body);
    await advance(1);
    expect(keeps().at(-1)).toBe(false);

    // The centre disc cancels.
    await startDrag();
    await drag({ type: "drop", paths: [FOLDER], position: at });
    expect(keeps().at(-1)).toBe(true);
    fireEvent.click(slice("cancel")!);
    await advance(1);
    expect(keeps().at(-1)).toBe(false);
  });

  it("a slice whose action runs ignores further clicks", async () => {
    shell = installFakeShell({ label: "radial", lenient: true, hold: ["file_action"], replies: { file_tools: {} } });
    shell.handle("file_inspect", (a) =>
      (a.paths as string[]).map((p) => ({ path: p, name: "Holiday", ext: "", isDir: true, size: 0, children: 1, exists: true })),
    );
    await mount();
    await startDrag();
    fireEvent.click(slice("zip")!);
    await advance(1);
    fireEvent.click(slice("zip")!);
    await advance(1);
    expect(actions()).toHaveLength(1);
    shell.release("file_action");
    await advance(1);
  });

  it("a copy is handed to the tarnel window as radial-paste", async () => {
    shell.reply("file_action", { message: { key: "fileOk.copied", vars: {} }, output: null });
    await mount();
    await startDrag();
    fireEvent.click(slice("copy")!);
    await advance(10);
    const pastes = shell.emitted.filter((e) => e.event === "radial-paste");
    expect(pastes).toHaveLength(1);
    expect(pastes[0].target).toBeUndefined(); // to every window
    expect(pastes[0].payload).toMatchObject({ mode: "copy", items: [{ path: FOLDER, name: "Holiday", isDir: true }] });
  });
});
