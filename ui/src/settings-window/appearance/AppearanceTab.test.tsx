import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SETTINGS, translate, type Settings } from "../../settings";
import { AppearanceTab } from "./AppearanceTab";

const t = (key: string, vars?: Record<string, string>) => translate("id", key, vars);
afterEach(cleanup);

function tab(over: Partial<Settings> = {}) {
  const commit = vi.fn();
  const settings = { ...DEFAULT_SETTINGS, languageChosen: true, ...over };
  const view = render(<AppearanceTab settings={settings} commit={commit} />);
  return { commit, view, settings };
}
const resetButton = (style: string) => screen.getByRole("button", { name: t("appearance.resetStyle", { style }) });

describe("AppearanceTab", () => {
  it("resets the notch style's offsets and shoulder, and is disabled once they are", () => {
    const { commit, view, settings } = tab({ style: "notch", shoulder: 20, notchMiniWidth: 12 });
    fireEvent.click(resetButton("Notch"));
    expect(commit).toHaveBeenCalledWith({
      notchCompactWidth: 0, notchCompactHeight: 0, notchMiniWidth: 0, notchMiniHeight: 0, shoulder: 14,
    });
    view.rerender(<AppearanceTab settings={{ ...settings, shoulder: 14, notchMiniWidth: 0 }} commit={commit} />);
    expect(resetButton("Notch")).toHaveProperty("disabled", true);
  });

  it("shows the glass gradient editor only for the glass theme", () => {
    const { view, commit, settings } = tab();
    expect(document.querySelector("[data-glass-editor]")).not.toBeNull();
    for (const menuTheme of ["frosted", "black"] as const) {
      view.rerender(<AppearanceTab settings={{ ...settings, menuTheme }} commit={commit} />);
      expect(document.querySelector("[data-glass-editor]")).toBeNull();
    }
    fireEvent.click(screen.getByRole("radio", { name: "Frosted glass" }));
    expect(commit).toHaveBeenLastCalledWith({ menuTheme: "frosted" });
  });

  it("offers the shoulder only for the notch and the distance from the top only for the pill", () => {
    const { view, commit, settings } = tab({ pillTop: -6 });
    expect(screen.queryByLabelText(t("appearance.shoulder.aria"))).toBeNull();
    expect(screen.getByLabelText(t("size.top.title")).closest("div[dir]")!.textContent).toContain("0 px");
    view.rerender(<AppearanceTab settings={{ ...settings, style: "notch" }} commit={commit} />);
    expect(screen.getByLabelText(t("appearance.shoulder.aria"))).toBeTruthy();
    expect(screen.queryByLabelText(t("size.top.title"))).toBeNull();
  });

  it("commits a language only when it changes, a style, and the theme as dark or light", () => {
    const { commit } = tab({ language: "id" });
    fireEvent.click(screen.getByText("Bahasa Indonesia"));
    expect(commit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Tiếng Việt"));
    expect(commit).toHaveBeenLastCalledWith({ language: "vi" });
    fireEvent.click(screen.getByRole("switch", { name: t("theme.dark.title") }));
    expect(commit).toHaveBeenLastCalledWith({ appTheme: "light" });
    fireEvent.click(document.querySelector('[data-style="tab"]')!);
    expect(commit).toHaveBeenLastCalledWith({ style: "tab" });
  });
});
