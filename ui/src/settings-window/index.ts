export { SettingsRoot } from "./SettingsRoot";
