import { RotateCcw } from "lucide-react";
import { useI18n, type SizeMode, type TarnelStyle } from "../../settings";
import { SettingSlider } from "../controls";
import { useSettingsPalette } from "../palettes";
import { formatOffset } from "./appearanceModel";
import { StylePreview } from "./StylePreview";

export interface SizeEditorProps {
  title: string;
  desc: string;
  mode: SizeMode;
  style: TarnelStyle;
  shoulder: number;
  top: number;
  width: number;
  height: number;
  onWidth: (v: number) => void;
  onHeight: (v: number) => void;
  onReset: () => void;
}

export function SizeEditor(p: SizeEditorProps) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  const show = (v: number) => formatOffset(v, t);
  const atZero = p.width === 0 && p.height === 0;
  return (
    <div data-size-editor={p.mode} className="min-w-0 flex-1 p-4">
      <div className="flex items-center gap-2">
        <div className={`min-w-0 flex-1 text-[13.5px] font-semibold ${palette.text}`}>{p.title}</div>
        <button
          type="button"
          disabled={atZero}
          onClick={p.onReset}
          className={`flex h-6 items-center gap-1 rounded-md px-2 text-[11.5px] transition-colors disabled:pointer-events-none disabled:opacity-40 ${palette.ghost}`}
        >
          <RotateCcw size={12} aria-hidden />
          {t("size.reset")}
        </button>
      </div>
      <div className={`mt-0.5 min-h-[34px] text-[11.5px] leading-snug ${palette.muted}`}>{p.desc}</div>
      <div className="mt-2">
        <StylePreview style={p.style} shoulder={p.shoulder} dw={p.width} dh={p.height} dtop={p.top} mode={p.mode} />
      </div>
      <div className="mt-2">
        <SettingSlider dense title={t("size.width")} value={p.width} min={-30} max={60} display={show} onCommit={p.onWidth} />
        <SettingSlider dense title={t("size.height")} value={p.height} min={-8} max={20} display={show} onCommit={p.onHeight} />
      </div>
    </div>
  );
}
