// The places the quick menu keeps for other features' views. Features never
// import each other, so the frame fills `MenuPlaces` from their public
// modules (see tarnel/features.ts); a place left empty shows nothing and its
// tiles stay harmless, so the menu works before those features exist.
//
// Hooks handed in here are module constants: the panel calls them on every
// render, so the same function must come each time.
import type { ComponentType } from "react";

// What the tiles and sliders read of the status store (`useSystemStatus`).
export interface MenuRadios {
  wifiPresent: boolean;
  wifiOn: boolean;
  ssid: string | null;
  bluetoothPresent: boolean;
  bluetoothOn: boolean;
  bluetoothConnected: string[];
  airplane: boolean;
}

export interface MenuVolume {
  supported: boolean;
  level: number;
  muted: boolean;
}

export interface MenuStatus {
  status: unknown; // the store's `SystemStatus`, handed to its own views
  radios: MenuRadios;
  volume: MenuVolume;
  silent: boolean;
  refreshRadios(): void;
  setWifi(on: boolean): void;
  setBluetooth(on: boolean): void;
  setAirplane(on: boolean): void;
  setVolume(level: number): void;
  toggleSilent(): void;
}

export interface MenuTrackCard {
  track: unknown;
  onTogglePlay?: () => void;
  onNextTrack?: () => void;
  onSeek?: (secs: number) => void;
}

// The menu's view of the location and prayer feature: one state object that
// lives as long as the panel, handed to both of its views. The prayer view
// keeps its own clock, so the panel does not render every second.
export interface MenuPrayerProps {
  place: unknown;
  onLocate(): void; // opens "locate"
}
export interface MenuLocateProps {
  place: unknown;
  onPicked(): void; // a place was stored manually: back to "prayer"
  onBack(): void;
}

export interface MenuPlaces {
  // Status store and its views.
  useStatus(): MenuStatus;
  StatusRow?: ComponentType<{ store: MenuStatus }>;
  BrightnessSlider?: ComponentType<{ label: string; unavailableLabel: string }>;
  VolumeSlider?: ComponentType<{ store: MenuStatus; label: string; unavailableLabel: string }>;
  VolumeHud?: ComponentType<{ store: MenuStatus; onClose(): void }>;
  WifiView?: ComponentType<{ store: MenuStatus }>;
  BluetoothView?: ComponentType<{ store: MenuStatus }>;
  // The player's media card.
  MediaCard?: ComponentType<MenuTrackCard>;
  // Location and prayer times.
  usePlace(onBusyChange: (busy: boolean) => void, today: Date): unknown;
  PrayerView?: ComponentType<MenuPrayerProps>;
  LocationPicker?: ComponentType<MenuLocateProps>;
  // The local countdown and its dial.
  useCountdown(): { running: boolean; start(seconds: number): void };
  TimerDial?: ComponentType<{ onStart(seconds: number): void }>;
}

export const NO_RADIOS: MenuRadios = {
  wifiPresent: false,
  wifiOn: false,
  ssid: null,
  bluetoothPresent: false,
  bluetoothOn: false,
  bluetoothConnected: [],
  airplane: false,
};

const noop = () => {};
const NO_STATUS: MenuStatus = {
  status: null,
  radios: NO_RADIOS,
  volume: { supported: false, level: 0, muted: false },
  silent: false,
  refreshRadios: noop,
  setWifi: noop,
  setBluetooth: noop,
  setAirplane: noop,
  setVolume: noop,
  toggleSilent: noop,
};
const NO_COUNTDOWN = { running: false, start: noop };

// Nothing plugged in yet: every toggle is inert, every feature view empty.
export const EMPTY_MENU_PLACES: MenuPlaces = {
  useStatus: () => NO_STATUS,
  usePlace: () => null,
  useCountdown: () => NO_COUNTDOWN,
};
