// The settings window's page: welcome picker, settings pages and their controls.
export { SettingsRoot } from "./SettingsRoot";
export { SETTINGS_PALETTES, paletteFor, useSettingsPalette, type SettingsPalette } from "./palettes";
