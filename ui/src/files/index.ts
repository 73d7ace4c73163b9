// The file tools of the page: the drop controller and its action model
// (shared with the radial menu), the file panel, the paste bar and the crop
// editor.
export * from "./model";
export { ACTION_ICONS } from "./actionIcons";
export { actionAtPoint, inspectPaths, pasteHereFolder } from "./native";
export * from "./useFileDrop";
