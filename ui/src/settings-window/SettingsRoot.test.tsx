import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { translate } from "../settings";
import { SettingsRoot } from "./SettingsRoot";
import { useTimedError } from "./useTimedError";
import { WelcomeScreen } from "./WelcomeScreen";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell({ label: "settings", lenient: true });
});
afterEach(async () => {
  vi.useRealTimers();
  // let pending bridge replies land, so no subscription outlives its shell
  await new Promise((r) => setTimeout(r, 10));
  cleanup();
  delete window.webkit;
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.documentElement.removeAttribute("style");
});

function browserLanguages(list: string[]) {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(list);
  vi.spyOn(navigator, "language", "get").mockReturnValue(list[0] ?? "");
}

describe("welcome screen", () => {
  it.each([
    [["id-ID"], "id"],
    [["tl"], "fil"],
    [["fil-PH", "en"], "fil"],
    [["de-DE", "fr"], "id"],
    [["de-DE", "vi-VN"], "vi"],
  ])("a browser preferring %j preselects %s and speaks it", (langs, code) => {
    browserLanguages(langs);
    render(<WelcomeScreen onDone={() => {}} />);
    expect(screen.getByRole("radio", { checked: true }).getAttribute("data-language")).toBe(code);
    expect(screen.getByRole("heading").textContent).toBe(translate(code as "id", "welcome.title"));
    expect(document.title).toBe(translate(code as "id", "app.title"));
  });

  it("confirms the preselected language with Enter, the picked one after a click, and at once on a double click", () => {
    browserLanguages(["en-US"]);
    const done = vi.fn();
    render(<WelcomeScreen onDone={done} />);
    fireEvent.keyDown(window, { key: "Enter" });
    expect(done).toHaveBeenLastCalledWith("en");

    fireEvent.click(screen.getByText("Español"));
    expect(screen.getByRole("heading").textContent).toBe(translate("es", "welcome.title"));
    fireEvent.keyDown(document.body, { key: "Enter" });
    expect(done).toHaveBeenLastCalledWith("es");

    fireEvent.doubleClick(screen.getByText("Tiếng Việt"));
    expect(done).toHaveBeenLastCalledWith("vi");
    expect(done).toHaveBeenCalledTimes(3);
  });

  it("saves the language as chosen and moves on to the settings pages", async () => {
    browserLanguages(["ar"]);
    render(<SettingsRoot />);
    fireEvent.click(await screen.findByText(translate("ar", "welcome.continue")));
    await waitFor(() => expect(document.querySelector('[data-screen="settings"]')).not.toBeNull());
    expect(shell.settings).toMatchObject({ language: "ar", languageChosen: true });
    expect(document.documentElement.dir).toBe("rtl");
    expect(document.title).toBe(translate("ar", "app.title"));
  });
});

describe("settings root", () => {
  it("keeps the welcome screen and says why when the first save fails", async () => {
    browserLanguages(["en"]);
    shell.fail("settings_save", "Gagal menyimpan pengaturan: disk penuh");
    render(<SettingsRoot />);
    fireEvent.click(await screen.findByText(translate("en", "welcome.continue")));
    expect((await screen.findByRole("alert")).textContent).toBe("Gagal menyimpan pengaturan: disk penuh");
    expect(document.querySelector('[data-screen="welcome"]')).not.toBeNull();
    expect(shell.settings.languageChosen).toBe(false);
  });


  it("stays an empty box while the settings cannot be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    shell.fail("settings_get", "gone");
    const { container } = render(<SettingsRoot />);
    await waitFor(() => expect(shell.callsOf("settings_get")).toHaveLength(1));
    expect(container.querySelector("[data-window-root]")!.childElementCount).toBe(0);
  });

  it("paints the page in the theme's colour and follows a change from another window", async () => {
    shell.settings = { ...shell.settings, languageChosen: true, appTheme: "light" };
    render(<SettingsRoot />);
    await screen.findByText(translate("id", "tab.general"), { selector: "h1" });
    expect(document.documentElement.style.getPropertyValue("background")).toBe("rgb(245, 245, 247)");
    expect(document.documentElement.style.getPropertyPriority("background")).toBe("important");
    expect(document.documentElement.style.colorScheme).toBe("light");

    await waitFor(() => expect(shell.subscriptions()).toContain("settings-changed"));
    act(() => void shell.emit("settings-changed", { ...shell.settings, appTheme: "dark", tarnelEnabled: true }));
    await waitFor(() => expect(document.documentElement.style.colorScheme).toBe("dark"));
    expect(document.body.style.getPropertyValue("background")).toBe("rgb(28, 28, 30)");
  });

  it("shows a rejected save in the toast and rolls the switch back", async () => {
    shell.settings = { ...shell.settings, languageChosen: true };
    shell.fail("settings_save", "Gagal mengubah auto startup: akses ditolak");
    render(<SettingsRoot />);
    const autostart = await screen.findByRole("switch", { name: translate("id", "general.autostart.aria") });
    fireEvent.click(autostart);
    expect((await screen.findByRole("alert")).textContent).toBe("Gagal mengubah auto startup: akses ditolak");
    expect(autostart.getAttribute("aria-checked")).toBe("false");
  });
});

describe("useTimedError", () => {
  it("clears 5 s after the last error; a newer one replaces it and restarts the wait", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useTimedError());
    act(() => result.current[1]("first"));
    act(() => void vi.advanceTimersByTime(4000));
    act(() => result.current[1]("second"));
    expect(result.current[0]).toBe("second");
    act(() => void vi.advanceTimersByTime(4999));
    expect(result.current[0]).toBe("second");
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current[0]).toBeNull();
  });
});
