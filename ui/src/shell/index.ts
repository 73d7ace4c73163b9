export { WindowRouter } from "./WindowRouter";
export { SettingsLanguageProvider } from "./SettingsLanguageProvider";
