// The status views as the quick menu hosts them: each takes the menu's
// handle on the status store (the store of `useSystemStatus`, passed on by
// the menu, which knows its status only as an opaque value).
import { BluetoothView, WifiView } from "./NetworkViews";
import { BrightnessSlider, VolumeSlider } from "./Sliders";
import { StatusRow } from "./StatusRow";
import { VolumeHud } from "./VolumeHud";
import { DEFAULT_SYSTEM_STATUS, type RadioState, type SystemStatus, type SystemVolume } from "./types";

export interface MenuStatusStore {
  status: unknown;
  radios: RadioState;
  volume: SystemVolume;
  refreshRadios(): void;
  setWifi(on: boolean): void;
  setBluetooth(on: boolean): void;
  setVolume(level: number): void;
}

const batteryOf = (store: MenuStatusStore) => ((store.status as SystemStatus | null) ?? DEFAULT_SYSTEM_STATUS).battery;

export function MenuStatusRow({ store }: { store: MenuStatusStore }) {
  return <StatusRow battery={batteryOf(store)} radios={store.radios} />;
}

export function MenuWifiView({ store }: { store: MenuStatusStore }) {
  return <WifiView radios={store.radios} onToggle={store.setWifi} onRefresh={store.refreshRadios} />;
}

export function MenuBluetoothView({ store }: { store: MenuStatusStore }) {
  return <BluetoothView radios={store.radios} onToggle={store.setBluetooth} />;
}

export function MenuVolumeSlider({ store, label, unavailableLabel }: { store: MenuStatusStore; label: string; unavailableLabel: string }) {
  return <VolumeSlider volume={store.volume} label={label} unavailableLabel={unavailableLabel} onChange={store.setVolume} />;
}

export function MenuVolumeHud({ store, onClose }: { store: MenuStatusStore; onClose(): void }) {
  return <VolumeHud volume={store.volume} onChange={store.setVolume} onClose={onClose} />;
}

export { BrightnessSlider as MenuBrightnessSlider };
