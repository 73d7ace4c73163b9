// The tarnel window's page. Only roots import this; the look the features
// share lives in ../shared.
export { TarnelRoot } from "./TarnelRoot";
export { Tarnel, type TarnelProps } from "./Tarnel";
// The frame's shoulder rule, which the settings window's style previews draw.
export { shoulderSize } from "./geometry";
