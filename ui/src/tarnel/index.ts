// The tarnel window's page. Only roots import this; the look the features
// share lives in ../shared.
export { TarnelRoot } from "./TarnelRoot";
export { Tarnel, type TarnelProps } from "./Tarnel";
