// The page's local storage in the real executable: how much our origin may
// keep (written until WebKitGTK refuses), that the lyrics cache's budget
// leaves the other keys ample room, and that what the page keeps survives
// a restart (the data folder under XDG_DATA_HOME).
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { MAX_CHARS } from "../src/media/lyrics/cache";
import { sleep } from "./helpers";
import { nativeExecutable, removeHome, startNative, type NativeApp } from "./native";

const exe = nativeExecutable();
const SETTINGS = { tarnelEnabled: true, languageChosen: true, language: "en" };

// Fills the storage with ever smaller values until nothing more fits; the
// characters of keys and values that went in, then removes them again.
const MEASURE = `(() => {
  const keys = [];
  let used = 0, size = 1 << 20, n = 0, error = "";
  while (size >= 1) {
    const key = "quota-" + n++;
    try {
      localStorage.setItem(key, "x".repeat(size));
      keys.push(key);
      used += key.length + size;
    } catch (e) {
      error = e.name;
      size = size >> 1;
    }
  }
  for (const k of keys) localStorage.removeItem(k);
  return { used, error };
})()`;

describe.skipIf(!exe)("local storage in the real executable", () => {
  let app: NativeApp | null = null;
  let home = "";
  afterAll(async () => {
    await app?.close();
    if (home) await removeHome(home);
  });

  it("gives our origin a quota the lyrics cache leaves ample room in, and keeps the page's keys across a restart", async () => {
    home = await mkdtemp(path.join(tmpdir(), "tarnel-storage-"));
    app = await startNative(exe!, SETTINGS, { home });
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    const { used, error } = await app.evaluate<{ used: number; error: string }>("main", MEASURE);
    console.log(`local storage quota of the page's origin: ${used} characters (${error})`);
    expect(error).toBe("QuotaExceededError");
    // a full lyrics cache leaves the other keys at least 1.5 million characters
    expect(used - MAX_CHARS).toBeGreaterThan(1_500_000);

    await app.evaluate("main", `localStorage.setItem("tarnel.notes", "kept across a restart"), true`);
    await sleep(1500); // the storage is written to disk in the background
    await app.close();
    app = await startNative(exe!, SETTINGS, { home });
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    expect(await app.evaluate("main", `localStorage.getItem("tarnel.notes")`)).toBe("kept across a restart");
  });
});
