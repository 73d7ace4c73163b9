export { loadWindowRoot } from "./WindowRouter";
export { SettingsLanguageProvider } from "./SettingsLanguageProvider";
