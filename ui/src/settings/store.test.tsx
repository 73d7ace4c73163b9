import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { DEFAULT_SETTINGS, sizeOffsetsFor, type Settings } from "./defaults";
import { errorText, useSettings } from "./store";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 5)));

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell({ label: "settings", settings: { language: "en", languageChosen: true } });
});
afterEach(() => {
  cleanup();
  delete window.webkit;
  vi.restoreAllMocks();
});

describe("useSettings", () => {
  it("holds the defaults until the first answer, then the native record", async () => {
    const gate = deferred<void>();
    shell.handle("settings_get", async () => {
      await gate.promise;
      return shell.settings;
    });
    const { result } = renderHook(() => useSettings());
    expect(result.current.ready).toBe(false);
    expect(result.current.settings).toEqual(DEFAULT_SETTINGS);
    expect(result.current.settings.language).toBe("id");

    gate.resolve();
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.settings).toEqual(shell.settings);
    expect(result.current.settings.language).toBe("en");
  });

  it("misses no change made while it starts", async () => {
    shell = installFakeShell({
      label: "settings",
      settings: { language: "en", languageChosen: true },
      hold: ["settings_get", "plugin:event|listen"],
    });
    const { result } = renderHook(() => useSettings());
    const asked = () => shell.calls.map((c) => c.cmd).filter((c) => c === "settings_get" || c === "plugin:event|listen");
    await waitFor(() => expect(asked()).toHaveLength(2));
    // The native side answers in the order it was asked; the record changes between the two.
    const [first, second] = asked();
    shell.release(first);
    shell.settings = { ...shell.settings, language: "ar" };
    shell.emit("settings-changed", shell.settings);
    shell.release(second);
    await waitFor(() => expect(result.current.ready).toBe(true));
    await act(() => shell.idle());
    expect(result.current.settings.language).toBe("ar");
  });

  // Answers and announcements reach the page by different ways: an answer
  // made from the record before a change can arrive after the change's
  // announcement, and must not take the store back.
  it("keeps an announcement over an older answer that arrives after it", async () => {
    const answers: (() => void)[] = [];
    const later = (record: Record<string, unknown>) => new Promise((r) => answers.push(() => r(record)));
    shell.handle("settings_get", () => later({ ...shell.settings }));
    const { result } = renderHook(() => useSettings());
    await waitFor(() => expect(answers).toHaveLength(1));
    shell.settings = { ...shell.settings, language: "ar" };
    act(() => void shell.emit("settings-changed", shell.settings));
    await waitFor(() => expect(result.current.settings.language).toBe("ar"));
    answers[0]();
    await waitFor(() => expect(result.current.ready).toBe(true));
    await act(() => shell.idle());
    expect(result.current.settings.language).toBe("ar");

    // A save answered before another window's later save was announced.
    shell.handle("settings_save", (a) => later({ ...shell.settings, ...(a.settings as object) }));
    let saving: Promise<string | null> = Promise.resolve(null);
    act(() => {
      saving = result.current.update({ style: "tab" });
    });
    await waitFor(() => expect(answers).toHaveLength(2));
    act(() => void shell.emit("settings-changed", { ...shell.settings, style: "notch" }));
    answers[1]();
    await act(async () => expect(await saving).toBeNull());
    await act(() => shell.idle());
    expect(result.current.settings.style).toBe("notch");
  });

  it("replaces the record whole on every announcement, even before it is ready", async () => {
    shell.handle("settings_get", () => new Promise(() => {}));
    const { result } = renderHook(() => useSettings());
    await waitFor(() => expect(shell.subscriptions()).toContain("settings-changed"));

    const announced = { ...shell.settings, style: "tab", pillTop: 12 };
    act(() => void shell.emit("settings-changed", announced));
    await waitFor(() => expect(result.current.settings).toEqual(announced));
    expect(result.current.ready).toBe(false);
  });

  it("logs a failed first read and stays on the defaults, still following announcements", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.fail("settings_get", "Pengaturan belum siap");
    const { result } = renderHook(() => useSettings());
    await waitFor(() => expect(log).toHaveBeenCalledWith("Gagal membaca pengaturan:", "Pengaturan belum siap"));
    expect(result.current.ready).toBe(false);
    expect(result.current.settings).toEqual(DEFAULT_SETTINGS);

    await waitFor(() => expect(shell.subscriptions()).toContain("settings-changed"));
    act(() => void shell.emit("settings-changed", shell.settings));
    await waitFor(() => expect(result.current.settings.language).toBe("en"));
  });

  it("shows an update at once, sends the whole record, then takes the clamped answer", async () => {
    const { result } = renderHook(() => useSettings());
    await waitFor(() => expect(result.current.ready).toBe(true));
    const before = result.current.settings;

    let outcome: Promise<string | null> = Promise.resolve(null);
    act(() => {
      outcome = result.current.update({ pillTop: 70 });
    });
    expect(result.current.settings.pillTop).toBe(70);
    await expect(outcome).resolves.toBeNull();
    await waitFor(() => expect(result.current.settings.pillTop).toBe(60));

    const sent = shell.callsOf("settings_save")[0].settings as Settings;
    expect(sent).toEqual({ ...before, pillTop: 70 });
    expect(Object.keys(sent)).toHaveLength(30);
  });

  it("rolls back a failed update and resolves with the error as text", async () => {
    const { result } = renderHook(() => useSettings());
    await waitFor(() => expect(result.current.ready).toBe(true));
    const before = result.current.settings;

    shell.fail("settings_save", "Gagal mengubah auto startup: access denied");
    let outcome: Promise<string | null> = Promise.resolve(null);
    act(() => {
      outcome = result.current.update({ autostart: true });
    });
    expect(result.current.settings.autostart).toBe(true);
    await expect(outcome).resolves.toBe("Gagal mengubah auto startup: access denied");
    await waitFor(() => expect(result.current.settings).toEqual(before));

    shell.fail("settings_save", { key: "fileErr.noFiles" });
    let second: Promise<string | null> = Promise.resolve(null);
    act(() => {
      second = result.current.update({ autostart: true });
    });
    await expect(second).resolves.toBe("No files");
  });

  // An early toggle used to send the defaults as the whole record and
  // overwrite the user's file.
  it("sends only the change while the record has not arrived", async () => {
    const gate = deferred<void>();
    shell.handle("settings_get", async () => {
      await gate.promise;
      return shell.settings;
    });
    const { result } = renderHook(() => useSettings());
    let outcome: Promise<string | null> = Promise.resolve(null);
    act(() => {
      outcome = result.current.update({ tarnelEnabled: true });
    });
    await expect(outcome).resolves.toBeNull();
    expect(shell.callsOf("settings_save")[0].settings).toEqual({ tarnelEnabled: true });
    gate.resolve();
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.settings.language).toBe("en");
  });

  it("builds quick updates on each other and ends with the last answer", async () => {
    const { result } = renderHook(() => useSettings());
    await waitFor(() => expect(result.current.ready).toBe(true));
    await act(async () => {
      const a = result.current.update({ style: "notch" });
      const b = result.current.update({ shoulder: 20 });
      await Promise.all([a, b]);
    });
    expect(result.current.settings).toMatchObject({ style: "notch", shoulder: 20 });
    expect(shell.callsOf("settings_save")[1].settings).toMatchObject({ style: "notch", shoulder: 20 });
  });

  it("restores the record from before a failing update even after a later one", async () => {
    const { result } = renderHook(() => useSettings());
    await waitFor(() => expect(result.current.ready).toBe(true));
    const before = result.current.settings;
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const answers = [first, second];
    shell.handle("settings_save", () => answers.shift()!.promise);

    let a: Promise<string | null> = Promise.resolve(null);
    let b: Promise<string | null> = Promise.resolve(null);
    act(() => {
      a = result.current.update({ glassTilt: 10 });
      b = result.current.update({ glassDrop: 50 });
    });
    expect(result.current.settings).toMatchObject({ glassTilt: 10, glassDrop: 50 });

    first.reject("disk full");
    await expect(a).resolves.toBe("disk full");
    await waitFor(() => expect(result.current.settings).toEqual(before));

    const stored = { ...before, glassTilt: 10, glassDrop: 50 };
    second.resolve(stored);
    await expect(b).resolves.toBeNull();
    await waitFor(() => expect(result.current.settings).toEqual(stored));
  });

  it("keeps one update function and converges with other stores through announcements", async () => {
    const one = renderHook(() => useSettings());
    const two = renderHook(() => useSettings());
    await waitFor(() => expect(one.result.current.ready && two.result.current.ready).toBe(true));
    const update = one.result.current.update;

    await act(async () => {
      await one.result.current.update({ menuTheme: "black" });
    });
    expect(one.result.current.update).toBe(update);
    await waitFor(() => expect(two.result.current.settings.menuTheme).toBe("black"));
  });

  it("drops a late answer and cancels its subscription once unmounted", async () => {
    const gate = deferred<void>();
    shell.handle("settings_get", async () => {
      await gate.promise;
      return shell.settings;
    });
    const { result, unmount } = renderHook(() => useSettings());
    await waitFor(() => expect(shell.subscriptions()).toContain("settings-changed"));
    unmount();
    gate.resolve();
    await settle();
    expect(result.current.ready).toBe(false);
    expect(shell.subscriptions()).not.toContain("settings-changed");
  });
});

describe("settings helpers", () => {
  it("reads size offsets through the key table", () => {
    const s = { ...DEFAULT_SETTINGS, pillCompactWidth: 7, pillCompactHeight: -3, tabMiniWidth: 40, tabMiniHeight: 11 };
    expect(sizeOffsetsFor(s)).toEqual({ w: 7, h: -3 });
    expect(sizeOffsetsFor(s, "tab", "mini")).toEqual({ w: 40, h: 11 });
    expect(sizeOffsetsFor({ ...s, style: "notch" })).toEqual({ w: 0, h: 0 });
  });

  it("turns rejected values into text", () => {
    expect(errorText("Pengaturan belum siap")).toBe("Pengaturan belum siap");
    expect(errorText(42)).toBe("42");
    expect(errorText(null)).toBe("null");
    expect(errorText({ key: "fileErr.notFound", vars: { name: "a.pdf" } }, "en")).toBe("Not found: a.pdf");
    expect(errorText({ message: "disk full" })).toBe("disk full");
    expect(errorText({ code: 5 })).toBe('{"code":5}');
  });

  it("starts from the same 30 defaults as the native side (and its test double)", () => {
    // The native tests pin their defaults to this file.
    const file = resolve(__dirname, "../../../src/settings/testdata/default_settings.json");
    const native = JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;
    expect(Object.keys(native)).toHaveLength(30);
    expect({ ...DEFAULT_SETTINGS }).toEqual(native);
    const fake = installFakeShell({ label: "main" }).settings;
    expect(Object.keys(fake)).toEqual(Object.keys(native));
    expect(fake).toEqual(native);
  });
});
