import { useI18n, type FileMenuTheme } from "../../settings";
import { useSettingsPalette } from "../palettes";
import { PREVIEW_BACKDROP } from "../previewBackdrop";

const RING_R = 17;
const RING_GAP = 2.2;
const RING_DASH = (2 * Math.PI * RING_R) / 7 - RING_GAP;

/** The radial menu in miniature: seven ring segments and the centre dot. */
export function RadialThemeGlyph({ tone }: { tone: FileMenuTheme }) {
  const colour = tone === "dark" ? "#050506" : "#ffffff";
  return (
    <svg width={44} height={44} viewBox="0 0 44 44" aria-hidden>
      <circle
        cx={22}
        cy={22}
        r={RING_R}
        fill="none"
        stroke={colour}
        strokeWidth={11}
        strokeDasharray={`${RING_DASH} ${RING_GAP}`}
        // starts at the top
        transform="rotate(-90 22 22)"
      />
      <circle cx={22} cy={22} r={8} fill={colour} />
    </svg>
  );
}

export interface RadialThemePickerProps {
  value: FileMenuTheme;
  onChange: (value: FileMenuTheme) => void;
  disabled?: boolean;
}

const TONES: readonly FileMenuTheme[] = ["light", "dark"];

export function RadialThemePicker({ value, onChange, disabled = false }: RadialThemePickerProps) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  return (
    <div
      role="radiogroup"
      aria-label={t("general.radial.aria")}
      aria-disabled={disabled || undefined}
      className={`flex shrink-0 gap-2 ${disabled ? "pointer-events-none opacity-40" : ""}`}
    >
      {TONES.map((tone) => {
        const on = tone === value;
        return (
          <button
            key={tone}
            type="button"
            role="radio"
            aria-checked={on}
            disabled={disabled}
            onClick={() => onChange(tone)}
            className={`flex w-[76px] flex-col items-center gap-1.5 rounded-xl p-1.5 transition-colors ${on ? palette.selected : palette.option}`}
          >
            <span className="flex h-[52px] w-full items-center justify-center rounded-lg" style={{ background: PREVIEW_BACKDROP }}>
              <RadialThemeGlyph tone={tone} />
            </span>
            <span className={`text-[11.5px] font-medium ${palette.text}`}>{t(`radial.${tone}`)}</span>
          </button>
        );
      })}
    </div>
  );
}
