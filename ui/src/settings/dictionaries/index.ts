import type { LanguageCode } from "../defaults";
import { ar } from "./ar";
import { en } from "./en";
import { es } from "./es";
import { fil } from "./fil";
import { id, type Dictionary } from "./id";
import { vi } from "./vi";

export type { Dictionary, MessageKey } from "./id";

export const DICTIONARIES: Readonly<Record<LanguageCode, Dictionary>> = { id, en, ar, es, vi, fil };
