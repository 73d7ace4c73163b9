// The simulated machine the status tests share: a laptop on battery (57 %)
// with one Wi-Fi adapter, its Wi-Fi and Bluetooth radios on, joined to the
// network "Rumah", and a Bluetooth mouse connected. A test spreads it into
// its scenario's devices and adds or replaces what it needs.
export const MOUSE = { id: "BTHENUM#mouse", name: "Mouse", class: 5, address: "0000000000AB", connected: true };

export const LAPTOP_DEVICES = {
  power: { acLine: 0, batteryFlag: 0, percent: 57 },
  adapters: [{ luid: 1, description: "Intel(R) Wi-Fi 6 AX201", type: 71, downRate: 250000, upRate: 40000 }],
  radios: [
    { kind: 1, on: true },
    { kind: 3, on: true },
  ],
  wifi: { language: "id", networks: [{ ssid: "Rumah", signals: [92] }], profiles: ["Rumah"], connected: "Rumah" },
  bluetooth: [MOUSE],
};
