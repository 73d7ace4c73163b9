// The file tools of the page: the drop controller and its action model
// (shared with the radial menu), the file panel, the paste bar and the crop
// editor.
export * from "./model";
export { ACTION_ICONS } from "./actionIcons";
export { KIND_ICONS } from "./kindIcons";
export { actionAtPoint, inspectPaths, pasteHereFolder } from "./native";
export * from "./useFileDrop";
export { clampRange, dragCropRect, fitAspect, CROP_MIN_SIZE, type CropBox, type CropHandle } from "./cropMath";
export { FilePanel, filePanelSize, ACTION_HINT_KEYS, type FilePanelProps } from "./FilePanel";
export { ARMED_TEXT_COLOUR, ActionTile, TONE_COLOURS } from "./ActionTile";
export { FolderIcon, FolderStyleSheet, FOLDER_STYLE_SHEET, useFolderPhase, type FolderPhase } from "./FolderIcon";
export { RenameForm, renameBaseName } from "./RenameForm";
export { PropertiesView, buildPropertyRows, formatPropertyDate } from "./PropertiesView";
export { PastePanel, lastPathSegment } from "./PastePanel";
export {
  CropEditor,
  CROP_ACCENT,
  CROP_ASPECT_PRESETS,
  CROP_HANDLES,
  CROP_PALETTES,
  CROP_PANEL_PADDING,
  CROP_VIEW_HEIGHT,
  CROP_VIEW_WIDTH,
  type CropEditorProps,
} from "./CropEditor";
