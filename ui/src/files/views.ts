// The file panel, the paste bar and the crop editor: the frame fetches this
// module after its first frame, so that its first frame waits for none of
// it. Importing it runs nothing.
export { KIND_ICONS } from "./kindIcons";
export { FilePanel, ACTION_HINT_KEYS, type FilePanelProps } from "./FilePanel";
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
