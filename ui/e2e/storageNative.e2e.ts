// The page's local storage in the real executable: how much our origin may
// keep (written until WebKitGTK refuses), that the lyrics cache's budget
// leaves the other keys ample room, and that what the page keeps survives
// a restart (the data folder under XDG_DATA_HOME).
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { MAX_CHARS } from "../src/media/lyrics/cache";
import { until } from "./helpers";
import { IDENTIFIER, nativeExecutable, removeHome, startNative, userFolders, type NativeApp } from "./native";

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

// Whether `text` has reached a file of the web view's storage under `home`
// (its database keeps values as UTF-16).
function onDisk(home: string, text: string): boolean {
  const folder = path.join(userFolders(home).XDG_DATA_HOME, IDENTIFIER, "webview");
  const wanted = [Buffer.from(text, "utf16le"), Buffer.from(text)];
  const files = existsSync(folder) ? readdirSync(folder, { recursive: true, encoding: "utf8" }) : [];
  return files.some((f) => {
    try {
      const bytes = readFileSync(path.join(folder, f));
      return wanted.some((w) => bytes.includes(w));
    } catch {
      return false; // a folder, or gone meanwhile
    }
  });
}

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
    // the storage is written to disk in the background
    await until(() => onDisk(home, "kept across a restart"), (v) => v, 15_000);
    await app.close();
    app = await startNative(exe!, SETTINGS, { home });
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    expect(await app.evaluate("main", `localStorage.getItem("tarnel.notes")`)).toBe("kept across a restart");
  });
});
