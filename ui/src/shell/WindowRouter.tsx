import type { ComponentType } from "react";
import { currentWindowLabel } from "../bridge";
import { RadialRoot } from "../radial";
import { SettingsRoot } from "../settings-window";
import { TarnelRoot } from "../tarnel";
import { SettingsLanguageProvider } from "./SettingsLanguageProvider";

interface Route {
  Root: ComponentType;
  applyDir: boolean; // only the settings window mirrors for right-to-left languages
}

const TARNEL: Route = { Root: TarnelRoot, applyDir: false };
const ROUTES: Record<string, Route> = {
  settings: { Root: SettingsRoot, applyDir: true },
  radial: { Root: RadialRoot, applyDir: false },
};

/**
 * One bundle serves every window: the hosting web view's label picks the
 * root, and every root sits in a language provider fed from the settings.
 * Any other label, "main" included, gets the tarnel.
 */
export function WindowRouter() {
  const label = currentWindowLabel();
  const { Root, applyDir } = Object.hasOwn(ROUTES, label) ? ROUTES[label] : TARNEL;
  return (
    <SettingsLanguageProvider applyDir={applyDir}>
      <Root />
    </SettingsLanguageProvider>
  );
}
