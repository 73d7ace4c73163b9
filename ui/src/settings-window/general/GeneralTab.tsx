import { useCallback } from "react";
import { invoke } from "../../bridge";
import { FILE_MENU_STYLE_OPTIONS, errorText, useI18n, type Settings } from "../../settings";
import { SegmentedControl, SettingRow, SettingsButton, SettingsSection, SettingsSwitch } from "../controls";
import type { Commit } from "../commit";
import { ROW_ICONS } from "../icons";
import { useSettingsPalette } from "../palettes";
import { LocationConsentRow } from "./LocationConsentRow";
import { RadialThemePicker } from "./RadialThemePicker";
import { useDisableArm } from "./useDisableArm";

export interface GeneralTabProps {
  settings: Settings;
  commit: Commit;
  onError?: (text: string) => void;
}

// Keys that older records may lack, read with the page's defaults.
const flag = (v: unknown, missing: boolean) => (typeof v === "boolean" ? v : missing);

export function GeneralTab({ settings, commit, onError = () => {} }: GeneralTabProps) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  const quit = useCallback(() => {
    invoke("settings_quit").catch((err) => onError(errorText(err)));
  }, [onError]);
  const [armed, pressDisable] = useDisableArm(quit);

  const fileDropOff = !settings.fileDrop;
  const menuStyleOptions = FILE_MENU_STYLE_OPTIONS.map((o) => ({ id: o.id, label: t(o.labelKey) }));

  return (
    <div>
      {!settings.tarnelEnabled && (
        <div data-banner className={`mb-6 flex items-center gap-3 rounded-[18px] p-4 ${palette.banner}`}>
          <div className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-xl ${palette.bannerIcon}`}>
            <img src={ROW_ICONS.enable} alt="" width={22} height={22} className={palette.icon} draggable={false} />
          </div>
          <div className={`min-w-0 flex-1 text-[14px] font-semibold ${palette.text}`}>{t("general.banner.title")}</div>
          <button
            type="button"
            onClick={() => commit({ tarnelEnabled: true })}
            className={`h-[34px] shrink-0 rounded-[10px] px-4 text-[12.5px] font-semibold transition-colors ${palette.bannerButton}`}
          >
            {t("general.banner.button")}
          </button>
        </div>
      )}

      <SettingsSection title={t("general.card.tarnel")}>
        <SettingRow icon={ROW_ICONS.enable} title={t("general.enable.title")}>
          <SettingsSwitch
            checked={settings.tarnelEnabled}
            label={t("general.enable.title")}
            onChange={(v) => commit({ tarnelEnabled: v })}
          />
        </SettingRow>
        <SettingRow icon={ROW_ICONS.autostart} title={t("general.autostart.title")}>
          <SettingsSwitch
            checked={settings.autostart}
            label={t("general.autostart.aria")}
            onChange={(v) => commit({ autostart: v })}
          />
        </SettingRow>
        <SettingRow icon={ROW_ICONS.reserve} title={t("general.reserve.title")} desc={t("general.reserve.desc")}>
          <SettingsSwitch
            checked={flag(settings.reserveWorkArea, false)}
            label={t("general.reserve.title")}
            onChange={(v) => commit({ reserveWorkArea: v })}
          />
        </SettingRow>
        <SettingRow icon={ROW_ICONS.avoidCaption} title={t("general.avoidCaption.title")} desc={t("general.avoidCaption.desc")}>
          <SettingsSwitch
            checked={flag(settings.avoidCaption, true)}
            label={t("general.avoidCaption.aria")}
            onChange={(v) => commit({ avoidCaption: v })}
          />
        </SettingRow>
        <LocationConsentRow onError={onError} />
      </SettingsSection>

      <SettingsSection title={t("general.card.features")}>
        <SettingRow icon={ROW_ICONS.tarnelMenu} title={t("general.tarnelMenu.title")} desc={t("general.tarnelMenu.desc")}>
          <SettingsSwitch
            checked={flag(settings.tarnelMenu, true)}
            label={t("general.tarnelMenu.aria")}
            onChange={(v) => commit({ tarnelMenu: v })}
          />
        </SettingRow>
        <SettingRow icon={ROW_ICONS.fileDrop} title={t("general.fileDrop.title")} desc={t("general.fileDrop.desc")}>
          <SettingsSwitch
            checked={settings.fileDrop}
            label={t("general.fileDrop.aria")}
            onChange={(v) => commit({ fileDrop: v })}
          />
        </SettingRow>
        <SettingRow icon={ROW_ICONS.menuStyle} title={t("general.menuStyle.title")} desc={t("general.menuStyle.desc")}>
          <SegmentedControl
            label={t("general.menuStyle.title")}
            value={settings.fileMenuStyle}
            options={menuStyleOptions}
            disabled={fileDropOff}
            onChange={(v) => commit({ fileMenuStyle: v })}
          />
        </SettingRow>
        {settings.fileMenuStyle === "radial" && (
          <SettingRow icon={ROW_ICONS.radial} title={t("general.radial.title")} desc={t("general.radial.desc")}>
            <RadialThemePicker
              value={settings.fileMenuTheme ?? "light"}
              disabled={fileDropOff}
              onChange={(v) => commit({ fileMenuTheme: v })}
            />
          </SettingRow>
        )}
        <SettingRow icon={ROW_ICONS.sounds} title={t("general.sounds.title")} desc={t("general.sounds.desc")}>
          <SettingsSwitch
            checked={settings.fileSounds}
            label={t("general.sounds.aria")}
            onChange={(v) => commit({ fileSounds: v })}
          />
        </SettingRow>
      </SettingsSection>

      <SettingsSection title={t("general.card.other")}>
        <SettingRow icon={ROW_ICONS.disable} title={t("general.disable.title")} desc={t("general.disable.desc")}>
          <SettingsButton tone="danger" onClick={pressDisable}>
            {armed ? t("general.disable.confirm") : t("general.disable.button")}
          </SettingsButton>
        </SettingRow>
      </SettingsSection>
    </div>
  );
}
