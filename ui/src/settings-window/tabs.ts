import { TAB_ICONS } from "./icons";

export type SettingsTabId = "general" | "appearance" | "install";

// In sidebar order; the title is the message key "tab." + id.
export const SETTINGS_TABS: readonly { id: SettingsTabId; titleKey: string; icon: string }[] = [
  { id: "general", titleKey: "tab.general", icon: TAB_ICONS.general },
  { id: "appearance", titleKey: "tab.appearance", icon: TAB_ICONS.appearance },
  { id: "install", titleKey: "tab.install", icon: TAB_ICONS.install },
];
