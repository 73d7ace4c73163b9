// The quick menu's brightness and volume sliders.
import { VerticalSlider } from "./VerticalSlider";
import { BrightnessGlyph, VolumeGlyph } from "./sliderGlyphs";
import type { SystemVolume } from "./types";
import { useDisplayBrightness } from "./useDisplayBrightness";

// The glyph's colour where the white fill covers it: amber and sky darkened
// just enough to read 3:1 on white.
export const SLIDER_ACCENTS = { brightness: "text-[#BB8E1B]", volume: "text-[#2F9FD0]" } as const;

export interface BrightnessSliderProps {
  label: string;
  unavailableLabel: string;
  externalLabel?: string;
}

export function BrightnessSlider({ label, unavailableLabel, externalLabel }: BrightnessSliderProps) {
  const b = useDisplayBrightness();
  const name = b.source === "external" && externalLabel ? externalLabel : label;
  return (
    <VerticalSlider
      value={b.level}
      label={b.supported ? `${name} ${b.level}%` : unavailableLabel}
      icon={(v) => <BrightnessGlyph level={v} />}
      accent={SLIDER_ACCENTS.brightness}
      disabled={!b.supported}
      onChange={b.setLevel}
      onCommit={b.setLevel}
    />
  );
}

export interface VolumeSliderProps {
  volume: SystemVolume;
  label: string;
  unavailableLabel: string;
  onChange(level: number): void;
}

export function VolumeSlider({ volume, label, unavailableLabel, onChange }: VolumeSliderProps) {
  return (
    <VerticalSlider
      value={volume.muted ? 0 : volume.level}
      label={volume.supported ? label : unavailableLabel}
      icon={(v) => <VolumeGlyph level={v} />}
      accent={SLIDER_ACCENTS.volume}
      disabled={!volume.supported}
      onChange={onChange}
      onCommit={onChange}
    />
  );
}
