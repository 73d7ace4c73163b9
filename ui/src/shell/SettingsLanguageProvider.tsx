import type { ReactNode } from "react";
import { LanguageProvider, useSettings } from "../settings";

/** The language provider of a window root, fed from a settings store of its own. */
export function SettingsLanguageProvider({ applyDir, children }: { applyDir: boolean; children?: ReactNode }) {
  const { settings } = useSettings();
  return (
    <LanguageProvider language={settings.language} applyDir={applyDir}>
      {children}
    </LanguageProvider>
  );
}
