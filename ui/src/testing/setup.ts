// Page tests run many at once on a loaded machine: a view that waits on a
// real animation (a spring to its rest, an exit) plays it on the wall clock,
// and a starved worker drew a 1 s spring for more than 3 s. Every wait in
// the page tests takes this one deadline, well inside a test's own (the
// config's testTimeout), so a wait that gives up names what it waited for.
// Waits still end on their condition, not on the clock.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 10_000 });
