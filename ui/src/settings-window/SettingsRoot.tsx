import { useCallback, useLayoutEffect } from "react";
import { LanguageProvider, useSettings, type LanguageCode, type Settings } from "../settings";
import { useFirstFrameMark } from "../shared";
import type { Commit } from "./commit";
import { ErrorToast } from "./ErrorToast";
import { SETTINGS_PALETTES, SettingsPaletteContext, paletteFor } from "./palettes";
import { SettingsLayout } from "./SettingsLayout";
import { useTimedError } from "./useTimedError";
import { WelcomeScreen } from "./WelcomeScreen";

// The page of the settings window: the first-run language picker, then the
// settings pages. Every change goes through this window's settings store.
export function SettingsRoot() {
  const { settings, ready, update } = useSettings();
  const palette = paletteFor(settings.appTheme);
  const [error, showError] = useTimedError();
  useFirstFrameMark("settings-first-frame", ready);

  // The page colour lies under everything, so a theme switch repaints the
  // whole window without a reload. The base style keeps pages transparent
  // unless an inline !important declaration says otherwise.
  useLayoutEffect(() => {
    if (!ready) return;
    const html = document.documentElement;
    html.style.setProperty("background", palette.page, "important");
    document.body.style.setProperty("background", palette.page, "important");
    html.style.setProperty("color-scheme", settings.appTheme === "light" ? "light" : "dark");
  }, [ready, palette.page, settings.appTheme]);

  const commit: Commit = useCallback(
    (patch: Partial<Settings>) => {
      void update(patch).then((err) => {
        if (err !== null) showError(err);
      });
    },
    [update, showError],
  );

  const onWelcomeDone = useCallback(
    (code: LanguageCode) => commit({ language: code, languageChosen: true }),
    [commit],
  );

  let body = null;
  if (ready && !settings.languageChosen) {
    body = (
      <>
        <WelcomeScreen onDone={onWelcomeDone} />
        {/* The picker has no toast of its own: a failed first save still says why. */}
        <ErrorToast error={error} palette={SETTINGS_PALETTES.dark} />
      </>
    );
  } else if (ready) {
    body = (
      <LanguageProvider language={settings.language}>
        <SettingsPaletteContext.Provider value={palette}>
          <SettingsLayout settings={settings} commit={commit} error={error} onError={showError} />
        </SettingsPaletteContext.Provider>
      </LanguageProvider>
    );
  }

  return (
    <div data-window-root="settings" data-ready={ready} className="h-full w-full">
      {body}
    </div>
  );
}
