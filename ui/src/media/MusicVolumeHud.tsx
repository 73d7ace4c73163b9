// The horizontal volume notice inside the tarnel (240 x 56) while the
// expanded player's volume button is pressed.
import { Volume1, Volume2, VolumeX, X } from "lucide-react";

export interface MusicVolumeHudProps {
  level: number;
  onChange: (level: number) => void;
  // A drag, click or key on the slider begins.
  onChangeStart: () => void;
  onClose: () => void;
}

export function MusicVolumeHud({ level, onChange, onChangeStart, onClose }: MusicVolumeHudProps) {
  const Icon = level === 0 ? VolumeX : level < 50 ? Volume1 : Volume2;
  return (
    <div data-volume-hud="" style={{ width: 240, height: 56, display: "flex", alignItems: "center", gap: 10, padding: "0 16px" }}>
      <Icon size={18} />
      <input
        type="range"
        min={0}
        max={100}
        value={level}
        aria-label="Volume"
        onChange={(e) => onChange(Number(e.target.value))}
        onPointerDown={(e) => {
          e.stopPropagation();
          onChangeStart();
        }}
        onKeyDown={onChangeStart}
        onClick={(e) => e.stopPropagation()}
        style={{ flex: 1, accentColor: "white" }}
      />
      <span style={{ fontSize: 11, width: 26, textAlign: "right", fontVariantNumeric: "tabular-nums" }}>{level}</span>
      <button
        type="button"
        aria-label="Tutup"
        onMouseDown={(e) => e.preventDefault()}
        onClick={(e) => {
          e.stopPropagation();
          onClose();
        }}
        style={{ background: "none", border: 0, color: "inherit", cursor: "pointer", display: "grid" }}
      >
        <X size={15} />
      </button>
    </div>
  );
}
