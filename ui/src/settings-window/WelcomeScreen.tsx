import { useEffect, useState } from "react";
import { motion } from "framer-motion";
import { Check, Languages } from "lucide-react";
import { LANGUAGES, LanguageProvider, detectBrowserLanguage, useI18n, type LanguageCode } from "../settings";
import { useDocumentTitle } from "./useDocumentTitle";

/**
 * The first-run language picker. Its own texts follow the picked language
 * live, before anything is saved.
 */
export function WelcomeScreen({ onDone }: { onDone: (code: LanguageCode) => void }) {
  const [picked, setPicked] = useState<LanguageCode>(detectBrowserLanguage);
  return (
    <LanguageProvider language={picked}>
      <WelcomeLanguagePicker picked={picked} onPick={setPicked} onDone={onDone} />
    </LanguageProvider>
  );
}

export interface WelcomeLanguagePickerProps {
  picked: LanguageCode;
  onPick: (code: LanguageCode) => void;
  onDone: (code: LanguageCode) => void;
}

export function WelcomeLanguagePicker({ picked, onPick, onDone }: WelcomeLanguagePickerProps) {
  const { t } = useI18n();
  useDocumentTitle();

  // Enter anywhere confirms, so a keyboard user needs no click at all.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.repeat) return;
      e.preventDefault();
      onDone(picked);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [picked, onDone]);

  return (
    <div
      data-screen="welcome"
      className="flex h-full w-full select-none items-center justify-center overflow-auto bg-[#101114] p-8 text-white"
    >
      <motion.div
        className="w-[520px] max-w-full"
        initial={{ opacity: 0, y: 10 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.2 }}
      >
        <div className="flex h-12 w-12 items-center justify-center rounded-2xl bg-sky-400/20 text-sky-300">
          <Languages size={24} aria-hidden />
        </div>
        <h1 className="mt-4 text-[26px] font-semibold leading-tight">{t("welcome.title")}</h1>
        <p className="mt-1.5 text-[13px] text-white/55">{t("welcome.subtitle")}</p>
        <div role="radiogroup" aria-label={t("language.title")} className="mt-6 grid grid-cols-2 gap-2.5">
          {LANGUAGES.map((lang) => {
            const on = lang.code === picked;
            return (
              <button
                key={lang.code}
                type="button"
                role="radio"
                aria-checked={on}
                data-language={lang.code}
                onClick={() => onPick(lang.code)}
                onDoubleClick={() => {
                  onPick(lang.code);
                  onDone(lang.code);
                }}
                className={`flex items-center gap-3 rounded-xl px-4 py-3 text-start transition-colors ${
                  on ? "bg-sky-400/12 ring-2 ring-sky-300/70" : "bg-white/[0.045] ring-1 ring-white/10 hover:bg-white/[0.085]"
                }`}
              >
                <span className="min-w-0 flex-1">
                  <span lang={lang.code} dir={lang.dir} className="block truncate text-[14px] font-semibold">
                    {lang.name}
                  </span>
                  <span className="block truncate text-[11.5px] text-white/45">{lang.english}</span>
                </span>
                {on && <Check size={16} className="shrink-0 text-sky-300" aria-hidden />}
              </button>
            );
          })}
        </div>
        <button
          type="button"
          data-action="continue"
          onClick={() => onDone(picked)}
          className="mt-6 h-10 w-full rounded-xl bg-sky-400 text-[13.5px] font-semibold text-[#050506] transition-colors hover:bg-sky-300 active:scale-[0.99]"
        >
          {t("welcome.continue")}
        </button>
      </motion.div>
    </div>
  );
}
