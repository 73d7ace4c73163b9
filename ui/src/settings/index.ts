// Settings and languages of the page: the store every window uses and the
// text lookup behind every label.
export {
  DEFAULT_SETTINGS,
  FILE_MENU_STYLE_OPTIONS,
  MENU_THEME_OPTIONS,
  SIZE_OFFSET_KEYS,
  STYLE_OPTIONS,
  STYLE_RESET_VALUES,
  ZERO_SIZE_OFFSETS,
  sizeOffsetsFor,
} from "./defaults";
export type {
  AppTheme,
  FileMenuStyle,
  FileMenuTheme,
  LanguageCode,
  MenuTheme,
  Settings,
  SizeMode,
  SizeOffsetKey,
  SizeOffsets,
  TarnelStyle,
} from "./defaults";
export { errorText, useSettings, type SettingsStore } from "./store";
export {
  DEFAULT_LANGUAGE,
  LANGUAGES,
  detectBrowserLanguage,
  isSupportedLanguage,
  languageInfo,
  normalizeLanguage,
  type Language,
} from "./languages";
export {
  I18nContext,
  LanguageProvider,
  localizeMessage,
  makeI18n,
  translate,
  translateFrom,
  translateIndonesian,
  useI18n,
  type I18n,
  type LanguageProviderProps,
  type TranslateFn,
  type TranslateVars,
} from "./i18n";
export { DICTIONARIES, type Dictionary, type MessageKey } from "./dictionaries";
