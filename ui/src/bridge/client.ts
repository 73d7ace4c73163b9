import { SHELL, type IncomingMessage, type OutgoingCall } from "./protocol";

export interface TarnelEvent<T = unknown> {
  event: string;
  payload: T;
}
export type EventCallback<T = unknown> = (event: TarnelEvent<T>) => void;
export type UnlistenFn = () => void;

/** Rejection text of every call made while the page runs outside the shell. */
export const BRIDGE_MISSING = "Native bridge unavailable";

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

interface Entry {
  fn: EventCallback<unknown>;
}

// One native subscription per event name, shared by all local handlers.
interface Channel {
  handlers: Set<Entry>;
  ready: Promise<void>;
}

export interface Bridge {
  invoke<T = unknown>(cmd: string, args?: unknown): Promise<T>;
  invokeBytes<T = unknown>(cmd: string, bytes: Uint8Array): Promise<T>;
  listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
  receive(message: IncomingMessage | string): void;
}

function toBase64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

function errorMessage(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/**
 * Builds the page side of the bridge for one window object and installs its
 * receiver there. The native handler is looked up on every call, so a shell
 * (or a test double) may appear after the page's script has loaded.
 */
export function createBridge(win: Window): Bridge {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const channels = new Map<string, Channel>();

  function post(body: OutgoingCall, p: Pending): void {
    const handler = win.webkit?.messageHandlers?.tarnel;
    if (!handler || typeof handler.postMessage !== "function") {
      p.reject(BRIDGE_MISSING);
      return;
    }
    let text: string;
    try {
      text = JSON.stringify(body);
    } catch (err) {
      p.reject(errorMessage(err));
      return;
    }
    pending.set(body.id, p);
    try {
      handler.postMessage(text);
    } catch (err) {
      pending.delete(body.id);
      p.reject(errorMessage(err));
    }
  }

  function invoke<T>(cmd: string, args: unknown = {}): Promise<T> {
    return new Promise<unknown>((resolve, reject) => {
      post({ id: nextId++, cmd, args: args === undefined ? {} : args }, { resolve, reject });
    }) as Promise<T>;
  }

  function invokeBytes<T>(cmd: string, bytes: Uint8Array): Promise<T> {
    return new Promise<unknown>((resolve, reject) => {
      post({ id: nextId++, cmd, bytes: toBase64(bytes) }, { resolve, reject });
    }) as Promise<T>;
  }

  function release(event: string, channel: Channel, entry: Entry): void {
    channel.handlers.delete(entry);
    if (channel.handlers.size > 0 || channels.get(event) !== channel) return;
    channels.delete(event);
    invoke(SHELL.unlisten, { event }).catch((err) => {
      console.error(`unlisten ${event} failed:`, err);
    });
  }

  async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    let channel = channels.get(event);
    if (!channel) {
      const created: Channel = {
        handlers: new Set(),
        ready: invoke(SHELL.listen, { event }).then(() => undefined),
      };
      created.ready.catch(() => {
        if (channels.get(event) === created) channels.delete(event);
      });
      channels.set(event, created);
      channel = created;
    }
    const entry: Entry = { fn: handler as EventCallback<unknown> };
    channel.handlers.add(entry);
    try {
      await channel.ready;
    } catch (err) {
      channel.handlers.delete(entry);
      throw err;
    }
    const owner = channel;
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      release(event, owner, entry);
    };
  }

  function deliver(event: string, payload: unknown): void {
    const channel = channels.get(event);
    if (!channel) return;
    // A handler may unlisten (or listen) while we walk the set.
    for (const entry of [...channel.handlers]) {
      if (!channel.handlers.has(entry)) continue;
      try {
        entry.fn({ event, payload });
      } catch (err) {
        console.error(`handler of ${event} failed:`, err);
      }
    }
  }

  function receive(message: IncomingMessage | string): void {
    let msg: unknown = message;
    if (typeof message === "string") {
      try {
        msg = JSON.parse(message);
      } catch {
        console.error("bridge: unreadable message", message);
        return;
      }
    }
    if (typeof msg !== "object" || msg === null) return;
    const m = msg as Partial<IncomingMessage> & Record<string, unknown>;
    if (m.kind === "reply" && typeof m.id === "number") {
      const p = pending.get(m.id);
      if (!p) return;
      pending.delete(m.id);
      if (m.ok === true) p.resolve(m.value === undefined ? null : m.value);
      else p.reject(m.value);
    } else if (m.kind === "event" && typeof m.event === "string") {
      deliver(m.event, m.payload === undefined ? null : m.payload);
    }
  }

  win.__TARNEL_BRIDGE__ = { receive };
  return { invoke, invokeBytes, listen, receive };
}
