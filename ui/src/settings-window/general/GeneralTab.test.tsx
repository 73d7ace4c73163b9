import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../../bridge/fakeShell";
import { DEFAULT_SETTINGS, translate, type Settings } from "../../settings";
import { GeneralTab } from "./GeneralTab";

const t = (key: string) => translate("id", key);
let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell({ label: "settings", lenient: true });
  shell.reply("tracking_get", { consent: true, installId: "i" });
  shell.reply("web_services", { analyticsHost: "stats.example.org", ipGeolocation: "https://ipwho.is", placeGeocoder: "https://nominatim.openstreetmap.org" });
});
afterEach(async () => {
  vi.useRealTimers();
  await new Promise((r) => setTimeout(r, 10));
  cleanup();
  delete window.webkit;
});

function tab(over: Partial<Settings> = {}) {
  const commit = vi.fn();
  const view = render(<GeneralTab settings={{ ...DEFAULT_SETTINGS, tarnelEnabled: true, ...over }} commit={commit} />);
  return { commit, view };
}

const radialRow = () => screen.queryByRole("radiogroup", { name: t("general.radial.aria") });
const styleControl = () => screen.getByRole("radiogroup", { name: t("general.menuStyle.title") });

describe("GeneralTab", () => {
  it("offers the banner only while the tarnel is off, and the banner turns it on", () => {
    const { commit, view } = tab({ tarnelEnabled: false });
    fireEvent.click(screen.getByText(t("general.banner.button")));
    expect(commit).toHaveBeenCalledWith({ tarnelEnabled: true });
    view.rerender(<GeneralTab settings={{ ...DEFAULT_SETTINGS, tarnelEnabled: true }} commit={commit} />);
    expect(screen.queryByText(t("general.banner.button"))).toBeNull();
  });

  it.each([
    ["tiles", true, false, false],
    ["radial", true, true, false],
    ["radial", false, true, true],
    ["tiles", false, false, true],
  ] as const)("menu style %s with file drop %s: colour row %s, greyed %s", (fileMenuStyle, fileDrop, colourShown, greyed) => {
    const { commit } = tab({ fileMenuStyle, fileDrop });
    expect(radialRow() !== null).toBe(colourShown);
    expect(styleControl().getAttribute("aria-disabled") === "true").toBe(greyed);
    for (const radio of screen.getAllByRole("radio")) {
      fireEvent.click(radio);
    }
    const committed = commit.mock.calls.map((c) => Object.keys(c[0])[0]);
    expect(committed.includes("fileMenuStyle")).toBe(!greyed);
    expect(committed.includes("fileMenuTheme")).toBe(colourShown && !greyed);
  });

  it("reads the keys older records may lack with their defaults", () => {
    const old = { ...DEFAULT_SETTINGS } as Partial<Settings>;
    delete old.avoidCaption;
    delete old.tarnelMenu;
    delete old.reserveWorkArea;
    render(<GeneralTab settings={old as Settings} commit={() => {}} />);
    const on = (name: string) => screen.getByRole("switch", { name }).getAttribute("aria-checked");
    expect(on(t("general.avoidCaption.aria"))).toBe("true");
    expect(on(t("general.tarnelMenu.aria"))).toBe("true");
    expect(on(t("general.reserve.title"))).toBe("false");
  });

  it("each switch commits its own key", () => {
    const { commit } = tab();
    const cases: [string, Partial<Settings>][] = [
      [t("general.enable.title"), { tarnelEnabled: false }],
      [t("general.autostart.aria"), { autostart: true }],
      [t("general.reserve.title"), { reserveWorkArea: true }],
      [t("general.avoidCaption.aria"), { avoidCaption: false }],
      [t("general.tarnelMenu.aria"), { tarnelMenu: false }],
      [t("general.fileDrop.aria"), { fileDrop: false }],
      [t("general.sounds.aria"), { fileSounds: false }],
    ];
    for (const [name, patch] of cases) {
      fireEvent.click(screen.getByRole("switch", { name }));
      expect(commit).toHaveBeenLastCalledWith(patch);
    }
  });

  it("arms the disable button for 3 s before a second press quits", () => {
    vi.useFakeTimers();
    tab();
    const button = () => screen.getByRole("button", { name: /Nonaktifkan|Yakin/ });
    fireEvent.click(button());
    expect(button().textContent).toBe("Yakin Menonaktifkan?");
    act(() => void vi.advanceTimersByTime(3000));
    expect(button().textContent).toBe("Nonaktifkan");
    expect(shell.callsOf("settings_quit")).toHaveLength(0);

    fireEvent.click(button());
    act(() => void vi.advanceTimersByTime(2900));
    fireEvent.click(button());
    expect(shell.callsOf("settings_quit")).toHaveLength(1);
  });

  it("keeps the location switch disabled until the consent is read, and says who gets the place", async () => {
    let answer!: (v: unknown) => void;
    shell.handle("tracking_get", () => new Promise((r) => (answer = r)));
    tab();
    const location = screen.getByRole("switch", { name: "Lokasi" });
    expect(location).toHaveProperty("disabled", true);
    await waitFor(() => expect(shell.callsOf("tracking_get")).toHaveLength(1));
    answer({ consent: false, installId: "i" });
    await waitFor(() => expect(location).toHaveProperty("disabled", false));
    expect(location.getAttribute("aria-checked")).toBe("false");
    expect(screen.getByText(/stats\.example\.org/).textContent).toContain("nominatim.openstreetmap.org");

    fireEvent.click(location);
    await waitFor(() => expect(shell.callsOf("tracking_set_consent")).toEqual([{ consent: true }]));
    expect(location.getAttribute("aria-checked")).toBe("true");
  });

  it("tells that nothing is sent when no analytics endpoint is configured", async () => {
    shell.reply("web_services", { analyticsHost: null, ipGeolocation: "https://ipwho.is", placeGeocoder: "https://x" });
    render(<GeneralTab settings={{ ...DEFAULT_SETTINGS }} commit={() => {}} />);
    expect(await screen.findByText(t("general.location.none"))).toBeTruthy();
  });
});
