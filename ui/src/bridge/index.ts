// The page's only door to the native side: commands, events and the few
// shell operations. Everything else in the page imports from here.
import { createBridge, type EventCallback, type UnlistenFn } from "./client";
import { DRAG_DROP_EVENT, SHELL } from "./protocol";

export type { EventCallback, TarnelEvent, UnlistenFn } from "./client";
export { BRIDGE_MISSING } from "./client";
// The hook every component subscribes with (see the file for its rules).
export { useBackendEvent } from "./useBackendEvent";

const bridge = createBridge(window);

/** Calls a native command; rejects with its error value (a text or a FileMessage). */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return bridge.invoke<T>(cmd, args ?? {});
}

/** Calls a native command with a raw byte body in place of named arguments. */
export function invokeBytes<T = unknown>(cmd: string, bytes: Uint8Array): Promise<T> {
  return bridge.invokeBytes<T>(cmd, bytes);
}

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return bridge.listen<T>(event, handler);
}

/** Sends an event to every window (pages and native listeners). */
export function emit(event: string, payload?: unknown): Promise<void> {
  return bridge.invoke<void>(SHELL.emit, { event, payload: payload ?? null });
}

/** Sends an event to the windows with the given label. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return bridge.invoke<void>(SHELL.emitTo, { target, event, payload: payload ?? null });
}

export type DragDropPayload =
  | { type: "enter"; paths: string[]; position: { x: number; y: number } }
  | { type: "over"; position: { x: number; y: number } }
  | { type: "drop"; paths: string[]; position: { x: number; y: number } }
  | { type: "leave"; position?: { x: number; y: number } };

/** Files dragged over this window (positions in physical pixels). */
export function onDragDropEvent(handler: EventCallback<DragDropPayload>): Promise<UnlistenFn> {
  return bridge.listen<DragDropPayload>(DRAG_DROP_EVENT, handler);
}

/** Opens a URL with the system's handler. */
export function openUrl(url: string): Promise<void> {
  return bridge.invoke<void>(SHELL.openUrl, { url });
}

/** A well-known folder such as "Desktop" or "Home", as a path. */
export function resolveDirectory(directory: string): Promise<string> {
  return bridge.invoke<string>(SHELL.resolveDirectory, { directory });
}

/** Resizes the calling window (logical pixels). */
export function setWindowSize(width: number, height: number): Promise<void> {
  return bridge.invoke<void>(SHELL.setSize, { width, height });
}

export type WindowLabel = "main" | "settings" | "radial";

/** The label of the web view hosting this page; "main" when it cannot be read. */
export function currentWindowLabel(): string {
  try {
    const label = window.__TARNEL_LABEL__;
    return typeof label === "string" && label !== "" ? label : "main";
  } catch {
    return "main";
  }
}
