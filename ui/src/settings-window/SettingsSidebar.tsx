import { motion } from "framer-motion";
import { useI18n } from "../settings";
import type { SettingsPalette } from "./palettes";
import { SETTINGS_TABS, type SettingsTabId } from "./tabs";

const MARKER_SPRING = { type: "spring", stiffness: 500, damping: 36 } as const;

export interface SettingsSidebarProps {
  tab: SettingsTabId;
  onTabChange: (tab: SettingsTabId) => void;
  palette: SettingsPalette;
}

export function SettingsSidebar({ tab, onTabChange, palette }: SettingsSidebarProps) {
  const { t } = useI18n();
  return (
    <nav className={`flex w-[200px] shrink-0 flex-col gap-1 border-e px-3 py-5 ${palette.sidebar} ${palette.border}`}>
      {SETTINGS_TABS.map((item) => {
        const active = item.id === tab;
        return (
          <button
            key={item.id}
            type="button"
            data-tab={item.id}
            aria-current={active ? "page" : undefined}
            onClick={() => onTabChange(item.id)}
            className={`relative flex h-[38px] items-center gap-2.5 rounded-[10px] px-3 text-[13px] font-medium transition-colors ${
              active ? palette.text : palette.navIdle
            }`}
          >
            {active && (
              <motion.span
                layoutId="settings-tab"
                className={`absolute inset-0 rounded-[10px] ${palette.navActive}`}
                transition={MARKER_SPRING}
              />
            )}
            <img
              src={item.icon}
              alt=""
              width={17}
              height={17}
              draggable={false}
              className={`relative ${palette.icon} ${active ? "opacity-100" : "opacity-55"}`}
            />
            <span className="relative truncate">{t(item.titleKey)}</span>
          </button>
        );
      })}
    </nav>
  );
}
