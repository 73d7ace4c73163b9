// The file tools of the page at rest: the drop controller and its action
// model (shared with the radial menu). The file panel, the paste bar and the
// crop editor are ./views, which the frame fetches after its first frame.
export * from "./model";
export { ACTION_ICONS } from "./actionIcons";
export { actionAtPoint, inspectPaths, pasteHereFolder } from "./native";
export * from "./useFileDrop";
export { clampRange, dragCropRect, fitAspect, CROP_MIN_SIZE, type CropBox, type CropHandle } from "./cropMath";
export { filePanelSize } from "./panelSize";
