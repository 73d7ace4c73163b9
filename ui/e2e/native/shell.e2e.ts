// The desktop shell of the real executable under Xvfb: the main window, the
// page bridge, the single-instance guard, the close request and start with
// the session.
import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { type AddressInfo, connect } from "node:net";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { onDisplay, until } from "../helpers";
import { IDENTIFIER, nativeExecutable, rawCalls, startNative, userFolders, type NativeApp } from "../native";

const exe = nativeExecutable();
const run = promisify(execFile);

/** One line on the automation socket, as written, and the answer's text. */
function automationLine(app: NativeApp, line: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect(path.join(app.home, "automation.sock"), () => socket.write(line));
    let text = "";
    socket.on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) {
        socket.destroy();
        resolve(text);
      }
    });
    socket.once("error", reject);
    // A process that ended on the request closes the line without an answer.
    socket.once("close", () => reject(new Error("automation socket closed without an answer")));
  });
}

/** One request on the automation socket (for operations the page cannot make). */
async function automation(app: NativeApp, body: Record<string, unknown>): Promise<{ ok: boolean; error?: string }> {
  return JSON.parse(await automationLine(app, JSON.stringify({ id: 1, ...body }) + "\n"));
}

function envOf(app: NativeApp): NodeJS.ProcessEnv {
  return {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: app.home,
    DISPLAY: app.display,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    ...userFolders(app.home),
  };
}

describe.skipIf(!exe)("the desktop shell", () => {
  let app: NativeApp;
  beforeAll(async () => {
    app = await startNative(exe!, { language: "en", languageChosen: true, tarnelEnabled: true });
    // about:blank is "complete" too, before the page's own load starts
    await app.waitFor("main", "location.href + ' ' + document.readyState", "tarnel://app/index.html complete");
  });
  afterAll(async () => {
    await app?.close();
  });

  it("opens main transparent, undecorated, on top and out of the taskbar with the embedded page", async () => {
    const main = await app.waitForWindow("main", (w) => w.visible);
    expect(main).toMatchObject({ visible: true, above: true, skipTaskbar: true });
    expect(await app.evaluate("main", "location.href")).toBe("tarnel://app/index.html");
    expect(await app.evaluate("main", "window.__TARNEL_LABEL__")).toBe("main");
    await app.waitFor("main", "document.getElementById('root').childElementCount > 0", true);

    const xid = String((main as unknown as { xid: number }).xid);
    const env = onDisplay(app);
    const props = (await run("xprop", ["-id", xid, "_NET_WM_STATE", "_MOTIF_WM_HINTS"], { env })).stdout;
    expect(props).toContain("_NET_WM_STATE_ABOVE");
    expect(props).toContain("_NET_WM_STATE_SKIP_TASKBAR");
    // Motif hints: flags 2 (decorations given), decorations 0.
    expect(props).toMatch(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    const info = (await run("xwininfo", ["-id", xid], { env })).stdout;
    expect(info).toMatch(/Depth: 32/);
  });

  it("serves the page's files with their types and the origin header", async () => {
    const answer = await app.evaluate<{ type: string | null; acao: string | null; status: number }>(
      "main",
      `fetch(document.querySelector('script[type=module]').src + '?v=1#x').then(r => ({
         type: r.headers.get('content-type'), acao: r.headers.get('access-control-allow-origin'), status: r.status }))`,
    );
    expect(answer).toEqual({ type: "text/javascript", acao: "tarnel://app", status: 200 });
  });

  it("round-trips page calls and words refusals", async () => {
    const seen = await app.evaluate<unknown[]>(
      "main",
      rawCalls([
        { cmd: "greet", args: { name: "e2e" } },
        { cmd: "no_such_command" },
        { cmd: "plugin:window|show" },
        { cmd: "plugin:opener|open_url", args: { url: "file:///etc/passwd" } },
      ]),
    );
    expect(seen).toEqual([
      { reply: 0, ok: true, value: expect.stringMatching(/^Hello, e2e! You've been greeted from /) },
      { reply: 1, ok: false, value: "Command no_such_command not found" },
      { reply: 2, ok: false, value: "Command plugin:window|show not allowed by ACL" },
      { reply: 3, ok: false, value: "Not allowed to open url file:///etc/passwd" },
    ]);
  });

  it("answers the granted window, web-view and app queries from the window itself", async () => {
    const seen = await app.evaluate<{ value: unknown }[]>(
      "main",
      rawCalls([
        { cmd: "plugin:window|is_visible" },
        { cmd: "plugin:window|is_decorated" },
        { cmd: "plugin:window|is_always_on_top" },
        { cmd: "plugin:window|inner_size" },
        { cmd: "plugin:window|outer_position" },
        { cmd: "plugin:window|current_monitor" },
        { cmd: "plugin:window|get_all_windows" },
        { cmd: "plugin:webview|webview_size" },
        { cmd: "plugin:app|identifier" },
        { cmd: "plugin:window|title", args: { label: "nowhere" } },
      ]),
    );
    const main = (await app.windows()).find((w) => w.label === "main")!;
    expect(seen.map((s) => s.value)).toEqual([
      true,
      false,
      true,
      { width: main.width, height: main.height },
      { x: main.x, y: main.y },
      expect.objectContaining({ size: { width: 1280, height: 720 }, scaleFactor: 1 }),
      expect.arrayContaining(["main"]),
      { width: main.width, height: main.height },
      IDENTIFIER,
      "window not found",
    ]);
  });

  it("refuses page calls from any frame but our own top-level page", async () => {
    // A sandboxed frame posts a call by every way it might reach the handler;
    // then the page posts its own. Replies come in order, so the page's reply
    // arriving alone shows the frame's call never ran.
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
    const seen = await app.evaluate<number[]>(
      "main",
      `new Promise((resolve) => {
        const bridge = window.__TARNEL_BRIDGE__;
        const original = bridge.receive;
        const base = 1800000000;
        const seen = [];
        const call = (handler, id) => handler.postMessage(JSON.stringify({ id: base + id, cmd: "settings_get", args: {} }));
        bridge.receive = (m) => {
          const msg = typeof m === "string" ? JSON.parse(m) : m;
          if (msg.kind !== "reply" || msg.id < base || msg.id > base + 9) return original(m);
          seen.push(msg.id - base);
          if (msg.id === base) {
            bridge.receive = original;
            frame.remove();
            resolve(seen);
          }
        };
        window.addEventListener("message", function done(e) {
          if (e.data !== "tarnel-frame-done") return;
          window.removeEventListener("message", done);
          call(window.webkit.messageHandlers.tarnel, 0);
        });
        const frame = document.createElement("iframe");
        frame.setAttribute("sandbox", "allow-scripts");
        frame.srcdoc = "<script>" +
          "const call = (h, id) => { try { h.postMessage(JSON.stringify({ id: " + base + " + id, cmd: 'settings_get', args: {} })); } catch (e) {} };" +
          "try { call(window.webkit.messageHandlers.tarnel, 1); } catch (e) {}" +
          "try { call(parent.webkit.messageHandlers.tarnel, 2); } catch (e) {}" +
          "try { parent.document.dispatchEvent(new CustomEvent('x')); } catch (e) {}" +
          "parent.postMessage('tarnel-frame-done', '*');" +
          "<\\/script>";
        document.body.appendChild(frame);
      })`,
    );
    expect(seen).toEqual([0]);
  });

  it("delivers an event emitted before a reply first", async () => {
    const seen = await app.evaluate<unknown[]>(
      "main",
      rawCalls(
        [
          { cmd: "plugin:event|listen", args: { event: "e2e-order" } },
          { cmd: "plugin:event|emit", args: { event: "e2e-order", payload: { n: 1 } } },
          { cmd: "plugin:event|unlisten", args: { event: "e2e-order" } },
          { cmd: "plugin:event|emit", args: { event: "e2e-order", payload: { n: 2 } } },
        ],
        ["e2e-order"],
      ),
    );
    expect(seen).toEqual([
      { reply: 0, ok: true, value: null },
      { event: "e2e-order", payload: { n: 1 } },
      { reply: 1, ok: true, value: null },
      { reply: 2, ok: true, value: null },
      { reply: 3, ok: true, value: null },
    ]);
  });

  it("answers a call to the page that made it, not to the page loaded after it", async () => {
    // The earlier page's call is still running when the page reloads; the
    // new page makes a call with the same id and must see only its own answer.
    let requested = false;
    let answer = () => {};
    const answered = new Promise<void>((resolve) => {
      answer = resolve;
    });
    const server = createServer((_request, response) => {
      requested = true;
      void answered.then(() => response.end("late"));
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address() as AddressInfo;
    const id = 1900000500;
    try {
      await app.evaluate(
        "main",
        `(() => {
          window.__beforeReload = true;
          window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
            { id: ${id}, cmd: "http_request", args: { url: "http://127.0.0.1:${port}/" } }));
          return true;
        })()`,
      );
      await expect.poll(() => requested).toBe(true);
      await app.evaluate("main", "setTimeout(() => location.reload(), 0), true");
      await app.waitFor("main", "!window.__beforeReload && document.readyState === 'complete' && !!window.__TARNEL_BRIDGE__", true);
      await app.evaluate(
        "main",
        `(() => {
          const bridge = window.__TARNEL_BRIDGE__, original = bridge.receive;
          window.__seen = [];
          bridge.receive = (m) => {
            const msg = typeof m === "string" ? JSON.parse(m) : m;
            if (msg.kind === "reply" && msg.id === ${id}) window.__seen.push(msg.value); else original(m);
          };
          window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify({ id: ${id}, cmd: "greet", args: { name: "again" } }));
          return true;
        })()`,
      );
      await app.waitFor("main", "window.__seen.length", 1);
      answer();
      await new Promise((resolve) => setTimeout(resolve, 1000));
      expect(await app.evaluate("main", "window.__seen")).toEqual(["Hello, again! You've been greeted from C++!"]);
    } finally {
      answer();
      server.close();
    }
  });

  it("delivers deeply nested events the page accepts and refuses deeper calls with an answer", async () => {
    const nest = (depth: number): unknown => (depth === 0 ? 1 : { a: nest(depth - 1) });
    const deep = nest(250);
    const seen = await app.evaluate<unknown[]>(
      "main",
      rawCalls(
        [
          { cmd: "plugin:event|listen", args: { event: "e2e-deep" } },
          { cmd: "plugin:event|emit", args: { event: "e2e-deep", payload: deep } },
          // Used to be answered as sent and never arrive.
          {
            raw: `{"id":__ID__,"cmd":"plugin:event|emit","args":{"event":"e2e-deep","payload":${"[".repeat(5000)}${"]".repeat(5000)}}}`,
          },
          { cmd: "plugin:event|unlisten", args: { event: "e2e-deep" } },
        ],
        ["e2e-deep"],
      ),
    );
    expect(seen).toEqual([
      { reply: 0, ok: true, value: null },
      { event: "e2e-deep", payload: deep },
      { reply: 1, ok: true, value: null },
      { reply: 2, ok: false, value: "page call nested deeper than 256 levels" },
      { reply: 3, ok: true, value: null },
    ]);
    expect(await app.evaluate("main", "1 + 1")).toBe(2);
  });

  it("logs a message the page could not evaluate", async () => {
    // Only native code can send this deep (the page's own calls are bounded):
    // the automation line is written by hand, as JSON.stringify would refuse.
    await app.evaluate("main", rawCalls([{ cmd: "plugin:event|listen", args: { event: "e2e-too-deep" } }]));
    const depth = 20000;
    const line = `{"id":1,"op":"emit","event":"e2e-too-deep","payload":${"[".repeat(depth)}${"]".repeat(depth)}}\n`;
    const answer = await automationLine(app, line);
    expect(JSON.parse(answer)).toMatchObject({ ok: true });
    await app.waitForOutput("page script failed");
  });

  it("ends a second launch at once with exit code 0 and answers in the first", async () => {
    const second = spawn(exe!, ["--from-test"], { env: envOf(app), stdio: "ignore", cwd: app.home });
    try {
      // One that does not hand over runs on as a second program and never
      // ends by itself: its end is waited for, with a deadline that names it.
      const code = await new Promise<number | null>((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("the second launch still runs after 60 s: it did not hand over")), 60_000);
        second.once("exit", (c) => (clearTimeout(timer), resolve(c)));
      });
      expect(code).toBe(0);
    } finally {
      if (second.exitCode === null && second.signalCode === null) second.kill("SIGKILL");
    }
    // The running instance opens its settings window.
    await app.waitForWindow("settings", (w) => w.visible, 30_000);
  });

  it("lets second launches through thirty local senders that trickle their bytes", async () => {
    // Each sender is a process of its own that connects, writes a byte a
    // tenth of a second and connects again once it is dropped; it says "c"
    // on each connection.
    const socketPath = path.join(userFolders(app.home).XDG_RUNTIME_DIR, `${IDENTIFIER}.sock`);
    const script = [
      "import socket, sys, time",
      "text = b'{\"argv\":[\"slow\"],\"cwd\":\"/\"}'",
      "while True:",
      "    s = socket.socket(socket.AF_UNIX)",
      "    try:",
      "        s.connect(sys.argv[1]); sys.stdout.write('c'); sys.stdout.flush()",
      "        for b in text: s.send(bytes([b])); time.sleep(0.1)",
      "    except OSError: pass",
      "    s.close()",
    ].join("\n");
    const senders = Array.from({ length: 30 }, () => spawn("python3", ["-c", script, socketPath], { stdio: ["ignore", "pipe", "ignore"] }));
    let connections = 0;
    for (const sender of senders) sender.stdout!.on("data", (d: Buffer) => (connections += d.length));
    const launches = 3;
    let through = 0;
    try {
      // Every sender has been dropped at its deadline once and is back.
      await until(() => connections, (n) => n >= 60, 60_000, 100, "each slow sender to connect twice");
      for (let i = 0; i < launches; i++) {
        await automation(app, { op: "close", label: "settings" });
        await until(async () => (await app.windows()).some((w) => w.label === "settings" && w.visible), (v) => !v);
        const second = spawn(exe!, ["--from-test"], { env: envOf(app), stdio: "ignore", cwd: app.home });
        const code = await new Promise<number | null>((resolve) => second.once("exit", resolve));
        expect(code).toBe(0);
        await app.waitForWindow("settings", (w) => w.visible, 30_000);
        through++;
      }
    } finally {
      for (const sender of senders) sender.kill("SIGKILL");
      console.log(`second launches through thirty slow senders: ${through} of ${launches} (${connections} slow connections)`);
    }
  });

  it("answers malformed automation requests with an error and keeps running", async () => {
    const bodies = [{ op: 1 }, { op: "emit", event: "x", count: "3" }, { op: "menu", menuId: 5 }, { js: "1", label: [] }];
    for (const body of bodies)
      expect(await automation(app, body)).toMatchObject({ id: 1, ok: false, error: expect.any(String) });
    expect(await app.evaluate("main", "1 + 1")).toBe(2);
  });

  it("hides main on a close request and keeps running", async () => {
    expect(await automation(app, { op: "close", label: "main" })).toMatchObject({ ok: true });
    // The close request reaches the window through the toolkit's own queue.
    await app.waitForWindow("main", (w) => !w.visible);
    expect(await app.evaluate("main", "1 + 1")).toBe(2);
  });

  it("keeps start with the session in an XDG autostart entry", async () => {
    const entry = path.join(app.home, "config", "autostart", `${IDENTIFIER}.desktop`);
    const save = (autostart: boolean) =>
      app.evaluate("main", rawCalls([{ cmd: "settings_save", args: { settings: { autostart } } }]));
    await save(true);
    expect(existsSync(entry)).toBe(true);
    const text = readFileSync(entry, "utf8");
    expect(text).toContain("Name=Solvo Tarnel\n");
    expect(text).toContain(`Exec="${exe}"\n`);
    await save(false);
    expect(existsSync(entry)).toBe(false);
  });
});
