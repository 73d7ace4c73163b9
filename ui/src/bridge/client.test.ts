import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_MISSING, createBridge } from "./client";
import { installFakeShell, type FakeShell } from "./fakeShell";
import { currentWindowLabel } from "./index";

// A bare native double that records posts and lets the test answer by hand.
function manualNative() {
  const posted: { id: number; cmd: string; args?: unknown; bytes?: string }[] = [];
  window.webkit = { messageHandlers: { tarnel: { postMessage: (t: string) => void posted.push(JSON.parse(t)) } } };
  return posted;
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("bridge client", () => {
  afterEach(() => {
    delete window.webkit;
    delete window.__TARNEL_LABEL__;
    delete window.__TARNEL_FAKE__;
  });

  it("resolves and rejects calls by id, in any order, and ignores strangers", async () => {
    const posted = manualNative();
    const bridge = createBridge(window);
    const a = bridge.invoke("first", { positionSecs: 3 });
    const b = bridge.invoke("second");
    expect(posted.map((p) => [p.cmd, p.args])).toEqual([
      ["first", { positionSecs: 3 }],
      ["second", {}],
    ]);
    expect(posted[0].id).toBeGreaterThan(0);
    expect(posted[1].id).not.toBe(posted[0].id);

    bridge.receive({ kind: "reply", id: 999, ok: true, value: "nobody" });
    bridge.receive(JSON.stringify({ kind: "reply", id: posted[1].id, ok: false, value: { key: "fileErr.noFiles" } }));
    bridge.receive({ kind: "reply", id: posted[0].id, ok: true, value: null });
    await expect(b).rejects.toEqual({ key: "fileErr.noFiles" });
    await expect(a).resolves.toBeNull();
  });

  it("sends byte bodies as base64", () => {
    const posted = manualNative();
    const bridge = createBridge(window);
    void bridge.invokeBytes("upload", new Uint8Array([0, 255, 16]));
    expect(posted[0]).toMatchObject({ cmd: "upload", bytes: "AP8Q" });
    expect(posted[0].args).toBeUndefined();
  });

  it("rejects every call outside the shell", async () => {
    const bridge = createBridge(window);
    await expect(bridge.invoke("settings_get")).rejects.toBe(BRIDGE_MISSING);
    await expect(bridge.listen("x", () => {})).rejects.toBe(BRIDGE_MISSING);
  });

  it("delivers an event sent before a reply first", async () => {
    const posted = manualNative();
    const bridge = createBridge(window);
    const seen: string[] = [];
    const sub = bridge.listen("settings-changed", () => seen.push("event"));
    bridge.receive({ kind: "reply", id: posted[0].id, ok: true, value: null });
    await sub;
    const call = bridge.invoke("settings_save").then(() => seen.push("reply"));
    bridge.receive({ kind: "event", event: "settings-changed", payload: {} });
    bridge.receive({ kind: "reply", id: posted[1].id, ok: true, value: {} });
    await call;
    expect(seen).toEqual(["event", "reply"]);
  });
});

describe("event subscriptions", () => {
  let shell: FakeShell;
  let bridge: ReturnType<typeof createBridge>;
  beforeEach(() => {
    shell = installFakeShell({ label: "main" });
    bridge = createBridge(window);
  });
  afterEach(() => {
    delete window.webkit;
    delete window.__TARNEL_LABEL__;
  });

  const shellCalls = () => shell.calls.filter((c) => c.cmd.startsWith("plugin:event|")).map((c) => [c.cmd, c.args.event]);

  it("subscribes natively once per name and unsubscribes after the last handler", async () => {
    const a = vi.fn();
    const b = vi.fn();
    const [offA, offB] = await Promise.all([bridge.listen("audio-spectrum", a), bridge.listen("audio-spectrum", b)]);
    expect(shellCalls()).toEqual([["plugin:event|listen", "audio-spectrum"]]);

    shell.emit("audio-spectrum", [1, 2, 3, 4, 5]);
    await tick();
    expect(a).toHaveBeenCalledWith({ event: "audio-spectrum", payload: [1, 2, 3, 4, 5] });
    expect(b).toHaveBeenCalledTimes(1);

    offA();
    offA(); // a second call changes nothing
    expect(shellCalls()).toHaveLength(1);
    offB();
    expect(shellCalls()).toEqual([
      ["plugin:event|listen", "audio-spectrum"],
      ["plugin:event|unlisten", "audio-spectrum"],
    ]);
    await tick();
    expect(shell.subscriptions()).toEqual([]);

    // Listening again after that subscribes afresh.
    await bridge.listen("audio-spectrum", a);
    expect(shell.subscriptions()).toEqual(["audio-spectrum"]);
  });

  it("keeps delivering to the other handlers when one throws or unlistens midway", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    let offSecond: () => void = () => {};
    await bridge.listen("tick", () => {
      seen.push("first");
      offSecond();
      throw new Error("boom");
    });
    offSecond = await bridge.listen("tick", () => seen.push("second"));
    await bridge.listen("tick", () => seen.push("third"));
    shell.emit("tick", null);
    await tick();
    expect(seen).toEqual(["first", "third"]);
    expect(err).toHaveBeenCalled();
    err.mockRestore();
  });

  it("rejects a refused subscription and forgets it", async () => {
    shell.fail("plugin:event|listen", "Command plugin:event|listen not allowed by ACL");
    const handler = vi.fn();
    await expect(bridge.listen("radial-start", handler)).rejects.toBe(
      "Command plugin:event|listen not allowed by ACL",
    );
    shell.restore("plugin:event|listen");
    await bridge.listen("radial-start", handler);
    shell.emit("radial-start", [1, 2]);
    await tick();
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("answers unknown commands with the native not-found text", async () => {
    await expect(bridge.invoke("no_such_command")).rejects.toBe("Command no_such_command not found");
  });
});

describe("window label", () => {
  afterEach(() => {
    delete window.__TARNEL_LABEL__;
  });

  it.each([
    ["settings", "settings"],
    ["radial", "radial"],
    ["elsewhere", "elsewhere"],
    [undefined, "main"],
    ["", "main"],
    [42, "main"],
  ])("label %s reads as %s", (given, want) => {
    if (given !== undefined) window.__TARNEL_LABEL__ = given;
    expect(currentWindowLabel()).toBe(want);
  });
});
