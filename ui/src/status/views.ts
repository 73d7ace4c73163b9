// The quick menu's status store, row, radio views and sliders, and the
// heads-up notices' views: the frame fetches this module after its first
// frame, so that its first frame waits for none of it. Importing it runs
// nothing.
export { useSystemStatus, SSID_HOLD_MS, type SystemStatusStore } from "./useSystemStatus";
export { StatusRow, ClockChip, DateChip, RadioChip, BatteryTile } from "./StatusRow";
export { WifiView, BluetoothView } from "./NetworkViews";
export { RadioSwitchRow, ListPlaceholder, SignalBars, NetworkRow } from "./NetworkParts";
export { VerticalSlider } from "./VerticalSlider";
export { BrightnessSlider, VolumeSlider, SLIDER_ACCENTS } from "./Sliders";
export { useDisplayBrightness } from "./useDisplayBrightness";
export { VolumeHud } from "./VolumeHud";
export { HudView } from "./HudView";
export { BatteryHud } from "./BatteryHud";
export { HeadsetHud } from "./HeadsetHud";
export { BatteryGlyph } from "./BatteryGlyph";
export { HEADSET_PICTURE } from "./headsetPicture";
export { WIFI_ICON, BLUETOOTH_ICON } from "./icons";
export {
  MenuStatusRow,
  MenuWifiView,
  MenuBluetoothView,
  MenuVolumeSlider,
  MenuVolumeHud,
  MenuBrightnessSlider,
} from "./menuPlaces";
