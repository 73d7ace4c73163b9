import { useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { CircleExclamationPoint } from "lucide-react";
import { useI18n, type Settings } from "../settings";
import { AboutTab } from "./AboutTab";
import { AppearanceTab } from "./appearance";
import { GeneralTab } from "./general";
import { useSettingsPalette } from "./palettes";
import { SettingsSidebar } from "./SettingsSidebar";
import { SETTINGS_TABS, type SettingsTabId } from "./tabs";
import type { Commit } from "./commit";
import { useDocumentTitle } from "./useDocumentTitle";

export interface SettingsLayoutProps {
  settings: Settings;
  commit: Commit;
  error: string | null;
  onError: (text: string) => void;
}

export function SettingsLayout({ settings, commit, error, onError }: SettingsLayoutProps) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  const [tab, setTab] = useState<SettingsTabId>("general");
  useDocumentTitle();
  const title = SETTINGS_TABS.find((x) => x.id === tab)!.titleKey;

  return (
    <div data-screen="settings" className={`flex h-full w-full select-none ${palette.root}`}>
      <SettingsSidebar tab={tab} onTabChange={setTab} palette={palette} />
      <main className="min-w-0 flex-1 overflow-y-auto px-8 py-7">
        <h1 className="mb-5 text-[28px] font-semibold leading-tight">{t(title)}</h1>
        <AnimatePresence mode="wait" initial={false}>
          <motion.div
            key={tab}
            data-tab-content={tab}
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -6 }}
            transition={{ duration: 0.16 }}
          >
            {tab === "general" && <GeneralTab settings={settings} commit={commit} onError={onError} />}
            {tab === "appearance" && <AppearanceTab settings={settings} commit={commit} />}
            {tab === "install" && <AboutTab />}
          </motion.div>
        </AnimatePresence>
      </main>
      <AnimatePresence>
        {error !== null && (
          <motion.div
            role="alert"
            data-toast
            initial={{ opacity: 0, y: 12 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: 12 }}
            transition={{ duration: 0.18 }}
            // The error colours are tints: the page colour beneath keeps the
            // text readable over whatever scrolls behind the toast.
            style={{ backgroundColor: palette.page }}
            className="fixed bottom-5 rounded-xl shadow-lg ltr:left-[232px] ltr:right-8 rtl:left-8 rtl:right-[232px]"
          >
            <div className={`flex items-center gap-2 rounded-xl px-4 py-2.5 text-[12.5px] ${palette.error}`}>
              <CircleExclamationPoint size={16} className="shrink-0" aria-hidden />
              <span className="min-w-0 break-words">{error}</span>
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
