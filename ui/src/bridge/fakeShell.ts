// A stand-in for the native shell, speaking the bridge protocol, for Vitest
// (jsdom) and browser tests. It is never part of the app bundle: tests call
// `installFakeShell` themselves, or hand it to the browser as an init script.
//
// The function must stay self-contained (no imports, no outside names): the
// browser tests pass its source text to the page.

export interface FakeShellOptions {
  /** Window label to announce; null leaves the label out, as outside the shell. */
  label?: string | null;
  /** Keys laid over the native defaults to form the stored settings record. */
  settings?: Record<string, unknown>;
  /** Fixed successful answers by command name. */
  replies?: Record<string, unknown>;
  /** Fixed error answers by command name. */
  failures?: Record<string, unknown>;
  /** Commands whose calls wait unanswered until `release` is called. */
  hold?: string[];
  /** Answer unknown commands with null instead of "Command … not found". */
  lenient?: boolean;
  /** Delay of every answer and event, in ms (0: next task). */
  latencyMs?: number;
}

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Events the page sent with emit / emit_to. */
  emitted: { event: string; payload: unknown; target?: string }[];
  settings: Record<string, unknown>;
  subscriptions(): string[];
  /** Native -> page event; delivered only while the page listens to it. */
  emit(event: string, payload: unknown): boolean;
  handle(cmd: string, handler: FakeHandler): void;
  reply(cmd: string, value: unknown): void;
  fail(cmd: string, value: unknown): void;
  /** Answers the held calls of a command and stops holding it. */
  release(cmd: string): void;
  /** Drops a handler, reply or failure set for the command. */
  restore(cmd: string): void;
  callsOf(cmd: string): Record<string, unknown>[];
  /**
   * Resolves once no answer or event is on its way to the page any more, the
   * page's reactions to the last one included (held calls do not count).
   */
  idle(): Promise<void>;
}

declare global {
  interface Window {
    __TARNEL_FAKE__?: FakeShell;
  }
}

export function installFakeShell(options: FakeShellOptions = {}, target?: Window): FakeShell {
  const win: Window = target ?? window;
  const opts = options || {};
  const latency = typeof opts.latencyMs === "number" ? opts.latencyMs : 0;
  const clone = (v: unknown): unknown => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

  // Native defaults, in the record's declaration order.
  const defaults: Record<string, unknown> = {
    appTheme: "dark", reserveWorkArea: false, avoidCaption: true, tarnelEnabled: false,
    autostart: false, tarnelMenu: true, menuTheme: "glass", glassTilt: 0, glassDrop: 42,
    fileDrop: true, fileSounds: true, fileMenuStyle: "tiles", fileMenuTheme: "light",
    language: "id", languageChosen: false, style: "pill", shoulder: 14,
    pillCompactWidth: 0, pillCompactHeight: 0, pillMiniWidth: 0, pillMiniHeight: 0,
    notchCompactWidth: 0, notchCompactHeight: 0, notchMiniWidth: 0, notchMiniHeight: 0,
    tabCompactWidth: 0, tabCompactHeight: 0, tabMiniWidth: 0, tabMiniHeight: 0, pillTop: 0,
  };
  const enums: Record<string, string[]> = {
    appTheme: ["light", "dark"], menuTheme: ["glass", "frosted", "black"],
    fileMenuStyle: ["radial", "tiles"], fileMenuTheme: ["dark", "light"],
    language: ["id", "en", "ar", "es", "vi", "fil"], style: ["tab", "notch", "pill"],
  };
  const ranges: Record<string, [number, number]> = {
    glassTilt: [-60, 60], glassDrop: [10, 90], shoulder: [8, 24], pillTop: [-20, 60],
  };
  for (const k of Object.keys(defaults)) {
    if (/(Compact|Mini)Width$/.test(k)) ranges[k] = [-30, 60];
    if (/(Compact|Mini)Height$/.test(k)) ranges[k] = [-8, 20];
  }

  // Applies a patch like the native side: strict types, then sanitising.
  function apply(base: Record<string, unknown>, patch: unknown): Record<string, unknown> {
    const merged: Record<string, unknown> = { ...base };
    if (patch && typeof patch === "object" && !Array.isArray(patch)) Object.assign(merged, patch);
    const next: Record<string, unknown> = {};
    for (const key of Object.keys(defaults)) {
      const want = defaults[key];
      const v = merged[key];
      const ok =
        typeof want === "boolean" ? typeof v === "boolean"
        : typeof want === "string" ? typeof v === "string"
        : typeof v === "number" && Number.isInteger(v);
      if (!ok) {
        const expect = typeof want === "boolean" ? "a boolean" : typeof want === "string" ? "a string" : key === "shoulder" ? "u32" : "i32";
        throw `invalid type: ${JSON.stringify(v)}, expected ${expect}`;
      }
      let value = v;
      if (enums[key] && !enums[key].includes(v as string)) value = defaults[key];
      const range = ranges[key];
      if (range) value = Math.min(range[1], Math.max(range[0], v as number));
      next[key] = value;
    }
    return next;
  }

  const subscribed = new Set<string>();
  const held = new Map<string, (() => void)[]>();
  for (const cmd of opts.hold || []) held.set(cmd, []);
  const handlers = new Map<string, FakeHandler>();
  const fixed = new Map<string, { ok: boolean; value: unknown }>();
  for (const [k, v] of Object.entries(opts.replies || {})) fixed.set(k, { ok: true, value: v });
  for (const [k, v] of Object.entries(opts.failures || {})) fixed.set(k, { ok: false, value: v });

  // Messages sent and not yet received; `idle` waiters hear when it is 0 a
  // task after the last delivery, so calls the page makes in reply count too.
  let inFlight = 0;
  const idleWaiters: (() => void)[] = [];
  function wakeIdle(): void {
    setTimeout(() => {
      if (inFlight === 0) for (const done of idleWaiters.splice(0)) done();
    }, 0);
  }

  function send(message: unknown): void {
    const text = JSON.stringify(message);
    inFlight += 1;
    setTimeout(() => {
      inFlight -= 1;
      const receiver = win.__TARNEL_BRIDGE__;
      if (receiver) receiver.receive(JSON.parse(text));
      if (inFlight === 0) wakeIdle();
    }, latency);
  }

  const shell: FakeShell = {
    calls: [],
    emitted: [],
    settings: apply(defaults, opts.settings || {}),
    subscriptions: () => [...subscribed],
    emit(event, payload) {
      if (!subscribed.has(event)) return false;
      send({ kind: "event", event, payload: clone(payload) });
      return true;
    },
    handle(cmd, handler) {
      fixed.delete(cmd);
      handlers.set(cmd, handler);
    },
    reply(cmd, value) {
      handlers.delete(cmd);
      fixed.set(cmd, { ok: true, value });
    },
    fail(cmd, value) {
      handlers.delete(cmd);
      fixed.set(cmd, { ok: false, value });
    },
    release(cmd) {
      const waiting = held.get(cmd) || [];
      held.delete(cmd);
      for (const go of waiting) go();
    },
    restore(cmd) {
      handlers.delete(cmd);
      fixed.delete(cmd);
    },
    callsOf: (cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    idle: () =>
      new Promise<void>((done) => {
        idleWaiters.push(done);
        wakeIdle();
      }),
  };

  const builtin: Record<string, FakeHandler> = {
    "plugin:event|listen": (a) => void subscribed.add(String(a.event)),
    "plugin:event|unlisten": (a) => void subscribed.delete(String(a.event)),
    "plugin:event|emit": (a) => {
      shell.emitted.push({ event: String(a.event), payload: a.payload });
      shell.emit(String(a.event), a.payload);
      return null;
    },
    "plugin:event|emit_to": (a) => {
      shell.emitted.push({ event: String(a.event), payload: a.payload, target: String(a.target) });
      if (a.target === opts.label) shell.emit(String(a.event), a.payload);
      return null;
    },
    "plugin:opener|open_url": () => null,
    "plugin:path|resolve_directory": (a) => `/home/tester/${String(a.directory)}`,
    "plugin:window|set_size": () => null,
    settings_get: () => shell.settings,
    settings_save: (a) => {
      if (!("settings" in a)) throw "invalid args `settings` for command `settings_save`: command settings_save missing required key settings";
      shell.settings = apply(shell.settings, a.settings);
      shell.emit("settings-changed", shell.settings);
      return shell.settings;
    },
  };

  async function run(cmd: string, args: Record<string, unknown>): Promise<{ ok: boolean; value: unknown }> {
    const preset = fixed.get(cmd);
    if (preset) return preset;
    const handler = handlers.get(cmd) || builtin[cmd];
    if (!handler) {
      return opts.lenient ? { ok: true, value: null } : { ok: false, value: `Command ${cmd} not found` };
    }
    try {
      return { ok: true, value: await handler(args) };
    } catch (err) {
      return { ok: false, value: err instanceof Error ? err.message : err };
    }
  }

  const post = (text: string): void => {
    const call = JSON.parse(text) as { id: number; cmd: string; args?: unknown };
    const args = (call.args && typeof call.args === "object" ? call.args : {}) as Record<string, unknown>;
    shell.calls.push({ cmd: call.cmd, args });
    const answer = () =>
      void run(call.cmd, args).then((r) => send({ kind: "reply", id: call.id, ok: r.ok, value: clone(r.value) }));
    const queue = held.get(call.cmd);
    if (queue) queue.push(answer);
    else answer();
  };

  if (opts.label !== null) win.__TARNEL_LABEL__ = opts.label === undefined ? "main" : opts.label;
  win.webkit = { messageHandlers: { tarnel: { postMessage: post } } };
  win.__TARNEL_FAKE__ = shell;
  return shell;
}
