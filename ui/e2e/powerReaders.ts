// The page reads the charger in two places, each with a poll of its own
// period and its own memory of the last state: the heads-up notices and the
// charging sound. A charger plugged in is news only to a reader that has
// seen the machine unplugged, so a test that plugs one in first waits until
// both have.
import type { NativeApp } from "./native";

// Page code, installed once a page: keeps the places in the page that ask
// for the power status whose last answer read "unplugged". A call is seen on
// its way to the shell (the page's posts travel as a DOM event, dispatched
// in the caller's stack); its place is the caller of the bridge's promise,
// the frame two below the Promise constructor. Only replies are parsed, and
// only while a power call waits for one, so the spectrum's many events a
// second cost a search for the word; what does not parse goes on untouched.
const RECORD_POWER_READERS = `(() => {
  if (window.__unpluggedSeenBy) return true;
  const callers = new Map();
  const seenBy = (window.__unpluggedSeenBy = new Set());
  document.addEventListener("tarnel-bridge-post", (event) => {
    const call = JSON.parse(event.detail);
    if (call.cmd !== "power_status") return;
    const frames = new Error().stack.split("\\n");
    const promise = frames.indexOf("Promise@[native code]");
    callers.set(call.id, promise >= 0 ? frames[promise + 2] : frames.join(" < "));
  });
  const bridge = window.__TARNEL_BRIDGE__;
  const receive = bridge.receive;
  bridge.receive = (m) => {
    if (callers.size > 0 && (typeof m !== "string" || m.includes('"reply"'))) {
      try {
        const msg = typeof m === "string" ? JSON.parse(m) : m;
        if (msg && msg.kind === "reply" && callers.has(msg.id)) {
          const caller = callers.get(msg.id);
          callers.delete(msg.id);
          if (msg.ok && msg.value && typeof msg.value.plugged === "boolean")
            msg.value.plugged ? seenBy.delete(caller) : seenBy.add(caller);
        }
      } catch {
        // not ours to read
      }
    }
    return receive(m);
  };
  return true;
})()`;

export const recordPowerReaders = (app: NativeApp) => app.evaluate("main", RECORD_POWER_READERS);

/** Waits until both of the page's power readers last read the charger out. */
export const bothReadUnplugged = (app: NativeApp) => app.waitFor("main", "window.__unpluggedSeenBy.size >= 2", true);
