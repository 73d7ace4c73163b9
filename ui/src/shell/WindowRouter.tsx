import type { ComponentType, ReactElement } from "react";
import { currentWindowLabel } from "../bridge";
import { SettingsLanguageProvider } from "./SettingsLanguageProvider";

interface Route {
  /** The root's own code, fetched only by the window that shows it. */
  load: () => Promise<ComponentType>;
  applyDir: boolean; // only the settings window mirrors for right-to-left languages
}

const TARNEL: Route = { load: () => import("../tarnel").then((m) => m.TarnelRoot), applyDir: false };
const ROUTES: Record<string, Route> = {
  settings: { load: () => import("../settings-window").then((m) => m.SettingsRoot), applyDir: true },
  radial: { load: () => import("../radial").then((m) => m.RadialRoot), applyDir: false },
};

/**
 * The hosting web view's label picks the root, and every root sits in a
 * language provider fed from the settings. Any other label, "main" included,
 * gets the tarnel. Each root is a chunk of its own, so a window's web process
 * parses and keeps only the code it draws (the bridge, the settings store and
 * React are shared by all and load with the page).
 */
export async function loadWindowRoot(label: string = currentWindowLabel()): Promise<ReactElement> {
  const { load, applyDir } = Object.hasOwn(ROUTES, label) ? ROUTES[label] : TARNEL;
  const Root = await load();
  return (
    <SettingsLanguageProvider applyDir={applyDir}>
      <Root />
    </SettingsLanguageProvider>
  );
}
