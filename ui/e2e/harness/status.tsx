// The status views on one page for the browser tests, fed by the fake
// shell: the status row, the radio views, both sliders, the volume notice,
// and every battery and headset notice in its compact and expanded forms.
import { createRoot } from "react-dom/client";
import "../../src/index.css";
import { caseBox } from "./caseBox";
import {
  BatteryHud,
  BluetoothView,
  BrightnessSlider,
  StatusRow,
  VolumeHud,
  VolumeSlider,
  WifiView,
  useSystemStatus,
} from "../../src/status/views";
import { HUD_COMPACT_WIDTHS, HUD_SIZES, type HudState } from "../../src/status";

const shape = (w: number, h: number, r: number) => caseBox(w, h, r, "8px auto");

const NOTICES: [string, HudState][] = [
  ["charging", { kind: "charging", percent: 64 }],
  ["low", { kind: "low", percent: 15 }],
  ["saver", { kind: "saver", percent: 15 }],
  ["headset", { kind: "headset", percent: 64, level: 64, pending: false, name: "Buds Pro", connected: true }],
  ["headset-pending", { kind: "headset", percent: 0, level: null, pending: true, name: "Buds Pro", connected: true }],
  ["headset-off", { kind: "headset", percent: 80, level: 80, pending: false, name: "Buds Pro", connected: false }],
];

function Harness() {
  const store = useSystemStatus();
  const taps = () => window.__TARNEL_FAKE__?.emitted.push({ event: "hud-tap", payload: null });
  return (
    <div style={{ display: "flex", gap: 16, padding: 8 }}>
      <div style={{ width: 400 }}>
        {/* the quick menu's width and side padding */}
        <div data-case="status-row" style={{ ...shape(384, 40, 20), padding: "8px 16px", boxSizing: "border-box" }}>
          <StatusRow battery={store.status.battery} radios={store.radios} />
        </div>
        <div data-case="wifi" style={shape(340, 230, 28)}>
          <WifiView radios={store.radios} onToggle={store.setWifi} onRefresh={store.refreshRadios} />
        </div>
        <div data-case="bluetooth" style={shape(340, 200, 28)}>
          <BluetoothView radios={store.radios} onToggle={store.setBluetooth} />
        </div>
        <div data-case="sliders" style={{ ...shape(150, 200, 28), display: "flex", gap: 16, padding: 16, boxSizing: "border-box" }}>
          <BrightnessSlider label="Kecerahan" unavailableLabel="Kecerahan tidak tersedia" />
          <VolumeSlider volume={store.volume} label={`Volume: ${store.volume.level}`} unavailableLabel="Volume (perangkat audio tidak ditemukan)" onChange={store.setVolume} />
        </div>
        <div data-case="volume-hud" style={shape(300, 56, 28)}>
          <VolumeHud volume={store.volume} onChange={store.setVolume} onClose={() => {}} />
        </div>
      </div>
      <div style={{ width: 400 }}>
        {NOTICES.map(([name, hud]) => (
          <div key={name}>
            <div data-case={`${name}-compact`} style={shape(HUD_COMPACT_WIDTHS[hud.kind], 38, 19)}>
              <BatteryHud hud={hud} onTap={taps} compact />
            </div>
            <div data-case={`${name}-expanded`} style={shape(HUD_SIZES[hud.kind].w, HUD_SIZES[hud.kind].h, 28)}>
              <BatteryHud hud={hud} onTap={taps} compact={false} />
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Harness />);
