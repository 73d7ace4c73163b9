export { SettingsSwitch, type SettingsSwitchProps } from "./SettingsSwitch";
export { SegmentedControl, type SegmentedControlProps, type SegmentedOption } from "./SegmentedControl";
export { SettingsSection } from "./SettingsSection";
export { SettingRow, type SettingRowProps } from "./SettingRow";
export { SettingsButton, type SettingsButtonProps } from "./SettingsButton";
export { SettingSlider, type SettingSliderProps } from "./SettingSlider";
