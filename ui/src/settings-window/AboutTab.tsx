import { Info, User } from "lucide-react";
import { useI18n } from "../settings";
import { SettingRow, SettingsSection } from "./controls";
import { useSettingsPalette } from "./palettes";

export const APP_VERSION = "1.0.0";
export const DEVELOPER_NAME = "Tim Solvo";

export function AboutTab() {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  return (
    <SettingsSection>
      {/* A fixed text, the same in every language. */}
      <SettingRow icon={<User size={23} className={palette.text} />} title="Dikembangkan oleh">
        <span className={`text-[13px] ${palette.muted}`}>{DEVELOPER_NAME}</span>
      </SettingRow>
      <SettingRow icon={<Info size={23} className={palette.text} />} title={t("sidebar.version", { version: APP_VERSION })} />
    </SettingsSection>
  );
}
