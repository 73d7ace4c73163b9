export { GeneralTab, type GeneralTabProps } from "./GeneralTab";
export { RadialThemePicker, RadialThemeGlyph } from "./RadialThemePicker";
export { LocationConsentRow } from "./LocationConsentRow";
export { useDisableArm, DISABLE_ARM_MS } from "./useDisableArm";
