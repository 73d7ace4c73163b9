import type { Settings } from "../settings";

/** Saves a partial settings record; a failure shows in the window's toast. */
export type Commit = (patch: Partial<Settings>) => void;
