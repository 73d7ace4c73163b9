// A rehearsal draws a view once, unseen, so that its first real showing
// finds its code compiled, its styles matched and its glass maps made.
// Views inside one leave out what would reach beyond the page: sounds,
// commands, polls and the keyboard focus.
import { createContext, useContext } from "react";

export const RehearsalContext = createContext(false);

export const useRehearsal = (): boolean => useContext(RehearsalContext);
