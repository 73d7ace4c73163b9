export { AppearanceTab, type AppearanceTabProps } from "./AppearanceTab";
export { StylePreview } from "./StylePreview";
export {
  PREVIEW_BASE_SIZES,
  MENU_THEME_SWATCHES,
  formatOffset,
  formatPillTop,
  isAtDefault,
  previewGeometry,
  resetPatch,
} from "./appearanceModel";
