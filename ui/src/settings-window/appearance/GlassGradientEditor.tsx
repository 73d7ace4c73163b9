import { RotateCcw } from "lucide-react";
import { glassGradient } from "../../shared";
import { useI18n } from "../../settings";
import { SettingSlider } from "../controls";
import { useSettingsPalette } from "../palettes";
import { PREVIEW_BACKDROP } from "../previewBackdrop";
import { GLASS_DEFAULTS } from "./appearanceModel";

export interface GlassGradientEditorProps {
  tilt: number;
  drop: number;
  disabled?: boolean;
  onTilt: (v: number) => void;
  onDrop: (v: number) => void;
  onReset: () => void;
}

export function GlassGradientEditor({ tilt, drop, disabled = false, onTilt, onDrop, onReset }: GlassGradientEditorProps) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  const atDefault = tilt === GLASS_DEFAULTS.glassTilt && drop === GLASS_DEFAULTS.glassDrop;
  return (
    <div data-glass-editor className={`p-4 ${disabled ? "pointer-events-none opacity-40" : ""}`}>
      <div
        data-glass-preview
        className="h-14 w-full rounded-[10px]"
        style={{ background: `${glassGradient(tilt, drop)}, ${PREVIEW_BACKDROP}` }}
      />
      <div className="-mx-4">
        <SettingSlider
          title={t("glass.tilt.title")}
          desc={t("glass.tilt.desc")}
          value={tilt}
          min={-60}
          max={60}
          display={(v) => `${v > 0 ? "+" : ""}${v}°`}
          onCommit={onTilt}
        />
        <SettingSlider
          title={t("glass.drop.title")}
          desc={t("glass.drop.desc")}
          value={drop}
          min={10}
          max={90}
          display={(v) => `${v}%`}
          onCommit={onDrop}
        />
      </div>
      <button
        type="button"
        disabled={atDefault}
        onClick={onReset}
        className={`flex h-[30px] items-center gap-1.5 rounded-lg px-3 text-[12px] font-medium transition-colors disabled:pointer-events-none disabled:opacity-40 ${palette.button}`}
      >
        <RotateCcw size={13} aria-hidden />
        {t("glass.reset")}
      </button>
    </div>
  );
}
