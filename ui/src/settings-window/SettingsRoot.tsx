import { useSettings } from "../settings";

// The settings window's page. Until its screens arrive it holds the window's
// settings store and an empty full-window box.
export function SettingsRoot() {
  const { ready } = useSettings();
  return <div data-window-root="settings" data-ready={ready} className="h-full w-full" />;
}
