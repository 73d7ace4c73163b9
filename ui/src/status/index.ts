// System status in the page: the quick menu's status store, row, radio
// views and sliders, and the heads-up notices the tarnel frame shows.
import { decodeHeadsetPicture } from "./headsetPicture";
import { warmUpStatus } from "./lastKnown";

export * from "./types";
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
export { useHudController, type HudController } from "./useHudController";
export { useHeadsetEvents, HEADSET_BATTERY_CACHE } from "./useHeadsetEvents";
export { useChargingSound } from "./useChargingSound";
export { HUD_SIZES, HUD_COMPACT_WIDTHS, HUD_DURATION_MS, isCompactHud, type HudState, type HudKind } from "./hudState";
export { HEADSET_PICTURE } from "./headsetPicture";
export { WIFI_ICON, BLUETOOTH_ICON } from "./icons";
export {
  MenuStatusRow,
  MenuWifiView,
  MenuBluetoothView,
  MenuVolumeSlider,
  MenuVolumeHud,
  MenuBrightnessSlider,
  type MenuStatusStore,
} from "./menuPlaces";

// Once per window at script load: the last known status for the first menu,
// and the headset picture decoded before its first notice.
warmUpStatus();
decodeHeadsetPicture();
