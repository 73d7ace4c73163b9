import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { loadWindowRoot } from "./WindowRouter";

// The roots and the provider stand in as markers: what is checked here is the
// routing table, not what the roots draw.
vi.mock("../tarnel", () => ({ TarnelRoot: () => <i data-root="tarnel" /> }));
vi.mock("../settings-window", () => ({ SettingsRoot: () => <i data-root="settings" /> }));
vi.mock("../radial", () => ({ RadialRoot: () => <i data-root="radial" /> }));
vi.mock("./SettingsLanguageProvider", () => ({
  SettingsLanguageProvider: ({ applyDir, children }: { applyDir: boolean; children?: ReactNode }) => (
    <b data-provider={applyDir ? "dir" : "no-dir"}>{children}</b>
  ),
}));

afterEach(() => {
  cleanup();
  delete window.__TARNEL_LABEL__;
});

describe("loadWindowRoot", () => {
  it.each([
    ["main", "tarnel", "no-dir"],
    ["settings", "settings", "dir"],
    ["radial", "radial", "no-dir"],
    ["other", "tarnel", "no-dir"],
    ["toString", "tarnel", "no-dir"],
    [undefined, "tarnel", "no-dir"],
  ])("label %s renders the %s root inside the language provider (%s)", async (label, root, dir) => {
    if (label !== undefined) window.__TARNEL_LABEL__ = label;
    const { container } = render(await loadWindowRoot());
    const provider = container.querySelector("b[data-provider]");
    expect(provider?.getAttribute("data-provider")).toBe(dir);
    expect(provider?.querySelector("[data-root]")?.getAttribute("data-root")).toBe(root);
    expect(container.querySelectorAll("[data-root]")).toHaveLength(1);
  });
});
