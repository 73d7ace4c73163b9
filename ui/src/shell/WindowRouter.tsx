import { currentWindowLabel } from "../bridge";
import { RadialRoot } from "../radial";
import { SettingsRoot } from "../settings-window";
import { TarnelRoot } from "../tarnel";
import { SettingsLanguageProvider } from "./SettingsLanguageProvider";

/**
 * One bundle serves every window: the hosting web view's label picks the
 * root. Only the settings window lets the language set the text direction.
 */
export function WindowRouter() {
  const label = currentWindowLabel();
  if (label === "settings") {
    return (
      <SettingsLanguageProvider applyDir>
        <SettingsRoot />
      </SettingsLanguageProvider>
    );
  }
  if (label === "radial") {
    return (
      <SettingsLanguageProvider applyDir={false}>
        <RadialRoot />
      </SettingsLanguageProvider>
    );
  }
  // The tarnel's root feeds its own language provider from its store.
  return <TarnelRoot />;
}
