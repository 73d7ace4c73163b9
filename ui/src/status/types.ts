// What the native status commands answer, and the page's starting values.

export interface BatteryStatus {
  present: boolean;
  percent: number;
  charging: boolean;
  plugged: boolean;
}

export interface NetRates {
  down: number;
  up: number;
}

export interface SystemStatus {
  battery: BatteryStatus;
  net: NetRates;
}

export interface RadioState {
  wifiPresent: boolean;
  wifiOn: boolean;
  ssid: string | null;
  bluetoothPresent: boolean;
  bluetoothOn: boolean;
  bluetoothConnected: string[];
  airplane: boolean;
}

export interface SystemVolume {
  supported: boolean;
  level: number;
  muted: boolean;
}

export interface WifiNetwork {
  ssid: string;
  signal: number;
  saved: boolean;
  connected: boolean;
}

export interface WifiList {
  connected: string | null;
  networks: WifiNetwork[];
}

export interface BluetoothDevice {
  id: string;
  name: string;
  connected: boolean;
}

export const DEFAULT_SYSTEM_STATUS: SystemStatus = {
  battery: { present: false, percent: 0, charging: false, plugged: false },
  net: { down: 0, up: 0 },
};

export const DEFAULT_RADIO_STATE: RadioState = {
  wifiPresent: false,
  wifiOn: false,
  ssid: null,
  bluetoothPresent: false,
  bluetoothOn: false,
  bluetoothConnected: [],
  airplane: false,
};

export const DEFAULT_SYSTEM_VOLUME: SystemVolume = { supported: false, level: 0, muted: false };

export function sameRadioState(a: RadioState, b: RadioState): boolean {
  return (
    a.wifiPresent === b.wifiPresent &&
    a.wifiOn === b.wifiOn &&
    a.ssid === b.ssid &&
    a.bluetoothPresent === b.bluetoothPresent &&
    a.bluetoothOn === b.bluetoothOn &&
    a.airplane === b.airplane &&
    a.bluetoothConnected.join("\n") === b.bluetoothConnected.join("\n")
  );
}

export function sameSystemStatus(a: SystemStatus, b: SystemStatus): boolean {
  const x = a.battery;
  const y = b.battery;
  return (
    x.present === y.present &&
    x.percent === y.percent &&
    x.charging === y.charging &&
    x.plugged === y.plugged &&
    a.net.down === b.net.down &&
    a.net.up === b.net.up
  );
}

// The Bluetooth chip's label: the one device, or the first and "+N" others.
export function bluetoothLabel(connected: readonly string[]): string {
  if (connected.length === 0) return "";
  if (connected.length === 1) return connected[0];
  return `${connected[0]} +${connected.length - 1}`;
}

export const BATTERY_GREEN = "#4ADE80";
export const BATTERY_LOW_RED = "#F87171";
export const BATTERY_WHITE = "rgba(255, 255, 255, 0.92)";

export function batteryTileColour(b: BatteryStatus): string {
  if (b.charging || b.plugged) return BATTERY_GREEN;
  if (b.percent <= 20) return BATTERY_LOW_RED;
  return BATTERY_WHITE;
}

// Width of a battery glyph's level bar: never thinner than the floor, so an
// almost empty battery still shows something.
export function batteryBarWidth(percent: number, span: number, floor: number): number {
  return Math.max(floor, (percent / 100) * span);
}

// Four bars for the thresholds 25, 50, 75 and 100; each lights 12 points early.
export const SIGNAL_THRESHOLDS = [25, 50, 75, 100] as const;
export function litSignalBars(signal: number): boolean[] {
  return SIGNAL_THRESHOLDS.map((t) => signal >= t - 12);
}

export const clampLevel = (n: number): number => Math.min(100, Math.max(0, Math.round(n)));
