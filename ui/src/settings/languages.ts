import type { LanguageCode } from "./defaults";

export interface Language {
  code: LanguageCode;
  /** The language's own name. */
  name: string;
  english: string;
  dir: "ltr" | "rtl";
  /** Locale tag for the date, time and number formatters. */
  intl: string;
}

// In the order the pickers show them.
export const LANGUAGES: readonly Language[] = [
  { code: "id", name: "Bahasa Indonesia", english: "Indonesian", dir: "ltr", intl: "id-ID" },
  { code: "en", name: "English", english: "English", dir: "ltr", intl: "en-US" },
  { code: "ar", name: "العربية", english: "Arabic", dir: "rtl", intl: "ar-u-ca-gregory-nu-latn" },
  { code: "es", name: "Español", english: "Spanish", dir: "ltr", intl: "es-ES" },
  { code: "vi", name: "Tiếng Việt", english: "Vietnamese", dir: "ltr", intl: "vi-VN" },
  { code: "fil", name: "Tagalog", english: "Filipino", dir: "ltr", intl: "fil-PH" },
];

export const DEFAULT_LANGUAGE: LanguageCode = "id";

export function isSupportedLanguage(code: unknown): code is LanguageCode {
  return typeof code === "string" && LANGUAGES.some((l) => l.code === code);
}

export function normalizeLanguage(code: unknown): LanguageCode {
  return isSupportedLanguage(code) ? code : DEFAULT_LANGUAGE;
}

export function languageInfo(code: LanguageCode): Language {
  return LANGUAGES.find((l) => l.code === code) ?? LANGUAGES[0];
}

const ALIASES: Record<string, string> = { in: "id", tl: "fil" };

/** The first supported language among the browser's preferred ones, else "id". */
export function detectBrowserLanguage(): LanguageCode {
  const nav = typeof navigator === "undefined" ? undefined : navigator;
  const wanted: unknown[] = nav ? [...(nav.languages ?? []), nav.language] : [];
  for (const entry of wanted) {
    if (typeof entry !== "string") continue;
    const base = entry.toLowerCase().split("-")[0];
    const code = ALIASES[base] ?? base;
    if (isSupportedLanguage(code)) return code;
  }
  return DEFAULT_LANGUAGE;
}
