// Wire format between the page and the native shell. Only the bridge
// folder reads or writes these shapes.

/** Page -> native, posted as a JSON text. */
export type OutgoingCall =
  | { id: number; cmd: string; args: unknown }
  | { id: number; cmd: string; bytes: string };

/** Native -> page, handed to `window.__TARNEL_BRIDGE__.receive`. */
export type IncomingMessage =
  | { kind: "reply"; id: number; ok: boolean; value: unknown }
  | { kind: "event"; event: string; payload: unknown };

export interface NativeHandler {
  postMessage(message: string): void;
}

export interface BridgeReceiver {
  receive(message: IncomingMessage | string): void;
}

declare global {
  interface Window {
    __TARNEL_LABEL__?: unknown;
    __TARNEL_BRIDGE__?: BridgeReceiver;
    webkit?: { messageHandlers?: { tarnel?: NativeHandler } };
  }
}

export const DRAG_DROP_EVENT = "tarnel://drag-drop";

export const SHELL = {
  listen: "plugin:event|listen",
  unlisten: "plugin:event|unlisten",
  emit: "plugin:event|emit",
  emitTo: "plugin:event|emit_to",
  openUrl: "plugin:opener|open_url",
  resolveDirectory: "plugin:path|resolve_directory",
  setSize: "plugin:window|set_size",
} as const;
