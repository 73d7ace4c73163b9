import { MENU_THEME_OPTIONS, useI18n, type MenuTheme } from "../../settings";
import { ROW_ICONS } from "../icons";
import { useSettingsPalette } from "../palettes";
import { PREVIEW_BACKDROP } from "../previewBackdrop";
import { SettingRow } from "../controls";
import { MENU_THEME_SWATCHES } from "./appearanceModel";

export interface MenuThemePickerProps {
  value: MenuTheme;
  onChange: (value: MenuTheme) => void;
  disabled?: boolean;
}

export function MenuThemePicker({ value, onChange, disabled = false }: MenuThemePickerProps) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  return (
    <div className={disabled ? "pointer-events-none opacity-40" : ""}>
      <SettingRow icon={ROW_ICONS.menuTheme} title={t("general.menuTheme.title")} desc={t("general.menuTheme.desc")} />
      <div role="radiogroup" aria-label={t("general.menuTheme.title")} className="grid grid-cols-3 gap-2.5 px-4 pb-4">
        {MENU_THEME_OPTIONS.map((o) => {
          const on = o.id === value;
          return (
            <button
              key={o.id}
              type="button"
              role="radio"
              aria-checked={on}
              data-menu-theme={o.id}
              disabled={disabled}
              onClick={() => onChange(o.id)}
              className={`flex flex-col gap-2 rounded-xl p-2 transition-colors ${on ? palette.selected : palette.option}`}
            >
              <span className="flex h-[52px] w-full items-center justify-center rounded-lg" style={{ background: PREVIEW_BACKDROP }}>
                <span
                  className="flex h-[34px] w-16 items-center justify-center gap-1.5 rounded-[10px]"
                  style={MENU_THEME_SWATCHES[o.id]}
                >
                  {[0, 1, 2].map((i) => (
                    <span key={i} className="h-[9px] w-[9px] rounded-full bg-white/70" />
                  ))}
                </span>
              </span>
              {/* Fixed names, the same in every language. */}
              <span className={`text-[12px] font-medium ${palette.text}`}>{o.label}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
