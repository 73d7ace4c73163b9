import type { LanguageCode } from "../../settings";
import { holidayRulesFor } from "./holidayRules";
import type { HolidayProvider } from "./holidays";
import { indonesianHolidays } from "./indonesian";

// Indonesian uses the decreed tables; every other language its country's rules.
export function holidayProviderFor(lang: LanguageCode): HolidayProvider {
  return lang === "id" ? indonesianHolidays : holidayRulesFor(lang);
}
