// Page tests run many at once on a loaded machine: a view that waits on a
// real exit animation can take longer than Testing Library's 1 s default.
// Waits still end on their condition, not on the clock.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 5_000 });
