import { useRef, useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { useI18n, type Settings } from "../settings";
import { AboutTab } from "./AboutTab";
import { ErrorToast } from "./ErrorToast";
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
  const scroller = useRef<HTMLElement>(null);
  // Tabs share one scrolling column: a new tab starts at its heading, not
  // where the last one was left.
  const openTab = (next: SettingsTabId) => {
    if (next !== tab && scroller.current) scroller.current.scrollTop = 0;
    setTab(next);
  };
  useDocumentTitle();
  const title = SETTINGS_TABS.find((x) => x.id === tab)!.titleKey;

  return (
    <div data-screen="settings" className={`flex h-full w-full select-none ${palette.root}`}>
      <SettingsSidebar tab={tab} onTabChange={openTab} palette={palette} />
      <main ref={scroller} className="min-w-0 flex-1 overflow-y-auto px-8 py-7">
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
      <ErrorToast error={error} palette={palette} sidebar />
    </div>
  );
}
