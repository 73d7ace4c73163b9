export { RadialRoot } from "./RadialRoot";
