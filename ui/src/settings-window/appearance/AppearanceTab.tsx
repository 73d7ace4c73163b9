import { useEffect, useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { Check, Info, Moon, RotateCcw, Sun } from "lucide-react";
import { LANGUAGES, SIZE_OFFSET_KEYS, STYLE_OPTIONS, sizeOffsetsFor, useI18n, type Settings } from "../../settings";
import { SettingRow, SettingSlider, SettingsSection, SettingsSwitch } from "../controls";
import type { Commit } from "../commit";
import { useSettingsPalette } from "../palettes";
import { GLASS_DEFAULTS, formatPillTop, isAtDefault, resetPatch } from "./appearanceModel";
import { GlassGradientEditor } from "./GlassGradientEditor";
import { MenuThemePicker } from "./MenuThemePicker";
import { SizeEditor } from "./SizeEditor";
import { StylePreview } from "./StylePreview";

export interface AppearanceTabProps {
  settings: Settings;
  commit: Commit;
}

const num = (v: unknown, missing: number) => (typeof v === "number" ? v : missing);

export function AppearanceTab({ settings, commit }: AppearanceTabProps) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  const style = settings.style;
  const dark = settings.appTheme !== "light";

  // The shoulder previews live while dragged and is saved once, on release.
  const [shoulder, setShoulder] = useState(settings.shoulder);
  useEffect(() => setShoulder(settings.shoulder), [settings.shoulder]);
  const releaseShoulder = () => {
    if (shoulder !== settings.shoulder) commit({ shoulder });
  };

  const offsets = {
    compact: sizeOffsetsFor(settings, style, "compact"),
    mini: sizeOffsetsFor(settings, style, "mini"),
  };
  const top = style === "pill" ? settings.pillTop : 0;
  const menuTheme = settings.menuTheme ?? "glass";
  const styleLabel = t(`style.${style}.label`);

  return (
    <div>
      <SettingsSection title={t("theme.title")}>
        <SettingRow
          icon={dark ? <Moon size={23} className={palette.text} /> : <Sun size={23} className={palette.text} />}
          title={t("theme.dark.title")}
          desc={t("theme.dark.desc")}
        >
          <SettingsSwitch
            checked={dark}
            label={t("theme.dark.title")}
            onChange={(on) => commit({ appTheme: on ? "dark" : "light" })}
          />
        </SettingRow>
      </SettingsSection>

      <SettingsSection title={t("language.title")}>
        <div className="p-4">
          <p className={`mb-3 text-[11.5px] ${palette.muted}`}>{t("language.desc")}</p>
          <div role="radiogroup" aria-label={t("language.title")} className="grid grid-cols-3 gap-2">
            {LANGUAGES.map((lang) => {
              const on = lang.code === settings.language;
              return (
                <button
                  key={lang.code}
                  type="button"
                  role="radio"
                  aria-checked={on}
                  data-language={lang.code}
                  onClick={() => {
                    if (!on) commit({ language: lang.code });
                  }}
                  className={`flex items-center gap-2 rounded-xl px-3 py-2 text-start transition-colors ${on ? palette.selected : palette.option}`}
                >
                  <span className="min-w-0 flex-1">
                    <span lang={lang.code} dir={lang.dir} className={`block truncate text-[13px] font-semibold ${palette.text}`}>
                      {lang.name}
                    </span>
                    <span className={`block truncate text-[10.5px] ${palette.faint}`}>{lang.english}</span>
                  </span>
                  {on && <Check size={15} className={`shrink-0 ${palette.accent}`} aria-hidden />}
                </button>
              );
            })}
          </div>
        </div>
      </SettingsSection>

      <SettingsSection title={t("appearance.card.style")}>
        <div className="grid grid-cols-3 gap-3 p-4">
          {STYLE_OPTIONS.map((o) => {
            const on = o.id === style;
            const offsets = sizeOffsetsFor(settings, o.id, "compact");
            return (
              <button
                key={o.id}
                type="button"
                aria-pressed={on}
                data-style={o.id}
                onClick={() => commit({ style: o.id })}
                className={`flex flex-col gap-2 rounded-2xl p-2.5 text-start transition-colors ${
                  on ? `${palette.selected} shadow-[0_5px_18px_rgba(56,189,248,0.12)]` : palette.option
                }`}
              >
                <StylePreview
                  style={o.id}
                  shoulder={shoulder}
                  dw={offsets.w}
                  dh={offsets.h}
                  dtop={o.id === "pill" ? settings.pillTop : 0}
                />
                <span className={`px-0.5 text-[13px] font-semibold ${palette.text}`}>{t(o.labelKey)}</span>
                <span className={`px-0.5 text-[11.5px] leading-snug ${palette.muted}`}>{t(o.descKey)}</span>
              </button>
            );
          })}
        </div>
      </SettingsSection>

      <AnimatePresence initial={false}>
        {style === "notch" && (
          <motion.div
            key="shoulder"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.2 }}
            className="overflow-hidden"
          >
            <SettingsSection title={t("appearance.card.shoulder")}>
              <div className="px-4 py-3" dir="ltr">
                <div className="flex items-start gap-2">
                  <div className="min-w-0 flex-1">
                    <div className={`text-[13px] font-semibold ${palette.text}`}>{t("appearance.shoulder.title")}</div>
                    <div className={`mt-0.5 text-[11.5px] ${palette.muted}`}>{t("appearance.shoulder.desc")}</div>
                  </div>
                  <span data-slider-value className={`shrink-0 rounded-md px-2 py-0.5 text-[11.5px] tabular-nums ${palette.chip}`}>
                    {shoulder} px
                  </span>
                </div>
                <input
                  type="range"
                  min={8}
                  max={24}
                  step={1}
                  value={shoulder}
                  aria-label={t("appearance.shoulder.aria")}
                  onChange={(e) => setShoulder(Number(e.target.value))}
                  onPointerUp={releaseShoulder}
                  onKeyUp={releaseShoulder}
                  onBlur={releaseShoulder}
                  className="mt-2 w-full accent-sky-400"
                />
              </div>
            </SettingsSection>
          </motion.div>
        )}
      </AnimatePresence>

      <SettingsSection>
        <MenuThemePicker value={menuTheme} onChange={(v) => commit({ menuTheme: v })} />
        {menuTheme === "glass" && (
          <GlassGradientEditor
            tilt={num(settings.glassTilt, GLASS_DEFAULTS.glassTilt)}
            drop={num(settings.glassDrop, GLASS_DEFAULTS.glassDrop)}
            onTilt={(v) => commit({ glassTilt: v })}
            onDrop={(v) => commit({ glassDrop: v })}
            onReset={() => commit({ ...GLASS_DEFAULTS })}
          />
        )}
      </SettingsSection>

      <SettingsSection title={t("appearance.card.size")}>
        <div className={`flex divide-x rtl:divide-x-reverse ${palette.divide}`}>
          {(["compact", "mini"] as const).map((mode) => {
            const k = { compact: "size.compact", mini: "size.mini" }[mode];
            const names = SIZE_OFFSET_KEYS[style][mode];
            return (
              <SizeEditor
                key={mode}
                title={t(`${k}.title`)}
                desc={t(`${k}.desc`)}
                mode={mode}
                style={style}
                shoulder={shoulder}
                top={top}
                width={offsets[mode].w}
                height={offsets[mode].h}
                onWidth={(v) => commit({ [names.w]: v })}
                onHeight={(v) => commit({ [names.h]: v })}
                onReset={() => commit({ [names.w]: 0, [names.h]: 0 })}
              />
            );
          })}
        </div>
        {style === "pill" && (
          <SettingSlider
            title={t("size.top.title")}
            desc={t("size.top.desc")}
            value={settings.pillTop}
            min={-6}
            max={60}
            display={formatPillTop}
            onCommit={(v) => commit({ pillTop: v })}
          />
        )}
        <div className={`flex items-center gap-2 px-4 py-3 text-[11.5px] ${palette.muted}`}>
          <Info size={14} className="shrink-0" aria-hidden />
          {t("size.expandedNote")}
        </div>
      </SettingsSection>

      <button
        type="button"
        data-action="reset-style"
        disabled={isAtDefault(settings)}
        onClick={() => commit(resetPatch(style))}
        className={`flex h-8 items-center gap-2 rounded-[9px] px-3.5 text-[12.5px] font-medium transition-colors disabled:pointer-events-none disabled:opacity-40 ${palette.button}`}
      >
        <RotateCcw size={14} aria-hidden />
        {t("appearance.resetStyle", { style: styleLabel })}
      </button>
    </div>
  );
}
