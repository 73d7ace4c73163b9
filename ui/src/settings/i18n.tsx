import { createContext, useContext, useLayoutEffect, useMemo, type ReactNode } from "react";
import type { LanguageCode } from "./defaults";
import { DICTIONARIES } from "./dictionaries";
import { languageInfo, normalizeLanguage } from "./languages";

export type TranslateVars = Readonly<Record<string, string | number>>;
export type TranslateFn = (key: string, vars?: TranslateVars) => string;

export interface I18n {
  lang: LanguageCode;
  dir: "ltr" | "rtl";
  intl: string;
  t: TranslateFn;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

function entry(dict: Readonly<Record<string, string>> | undefined, key: string): string | undefined {
  return dict && Object.prototype.hasOwnProperty.call(dict, key) ? dict[key] : undefined;
}

/**
 * The lookup over a given set of dictionaries: the key's text in the
 * language, else in English, else in Indonesian, else the key itself; then
 * `{name}` placeholders filled in one pass, left as written when their
 * variable is missing.
 */
export function translateFrom(
  dictionaries: Readonly<Record<string, Readonly<Record<string, string>>>>,
  language: string,
  key: string,
  vars?: TranslateVars,
): string {
  const template =
    entry(dictionaries[language], key) ?? entry(dictionaries.en, key) ?? entry(dictionaries.id, key) ?? key;
  if (!vars) return template;
  return template.replace(PLACEHOLDER, (run: string, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(vars, name)) return run;
    const value = vars[name];
    return value === undefined || value === null ? run : String(value);
  });
}

export function translate(language: LanguageCode, key: string, vars?: TranslateVars): string {
  return translateFrom(DICTIONARIES, language, key, vars);
}

export function translateIndonesian(key: string, vars?: TranslateVars): string {
  return translate("id", key, vars);
}

const cache = new Map<LanguageCode, I18n>();

export function makeI18n(language: LanguageCode): I18n {
  let i18n = cache.get(language);
  if (!i18n) {
    const info = languageInfo(language);
    i18n = {
      lang: info.code,
      dir: info.dir,
      intl: info.intl,
      t: (key, vars) => translate(info.code, key, vars),
    };
    cache.set(language, i18n);
  }
  return i18n;
}

export const I18nContext = createContext<I18n>(makeI18n("id"));

export function useI18n(): I18n {
  return useContext(I18nContext);
}

export interface LanguageProviderProps {
  language: string;
  /** Also set the document's text direction (only the settings window does). */
  applyDir?: boolean;
  children?: ReactNode;
}

export function LanguageProvider({ language, applyDir = true, children }: LanguageProviderProps) {
  const code = normalizeLanguage(language);
  const i18n = useMemo(() => makeI18n(code), [code]);

  // Layout effects run inner first, so the outermost provider writes last.
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute("lang", i18n.lang);
    if (applyDir) root.setAttribute("dir", i18n.dir);
  }, [i18n, applyDir]);

  return <I18nContext.Provider value={i18n}>{children}</I18nContext.Provider>;
}

/**
 * A native answer as text: a FileMessage through its key and variables, a
 * text as it is, an error by its message, anything else as empty text.
 */
export function localizeMessage(t: TranslateFn, value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  if (typeof value === "object" && value !== null) {
    const msg = value as { key?: unknown; vars?: unknown; message?: unknown };
    if (typeof msg.key === "string") {
      const vars = typeof msg.vars === "object" && msg.vars !== null ? (msg.vars as TranslateVars) : {};
      return t(msg.key, vars);
    }
    if (typeof msg.message === "string") return msg.message;
  }
  return "";
}
