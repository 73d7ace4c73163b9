// The drop controller's reads of the native side and of the page under the
// drag point.
import { invoke, resolveDirectory } from "../bridge";
import { toFileItem, type FileInfo, type FileItem } from "./model";

export async function inspectPaths(paths: readonly string[]): Promise<FileItem[]> {
  const infos = await invoke<FileInfo[]>("file_inspect", { paths });
  return (Array.isArray(infos) ? infos : []).filter((i) => i && i.exists === true).map(toFileItem);
}

// The action id of the tile under a point given in physical pixels.
export function actionAtPoint(position: { x: number; y: number } | undefined): string | null {
  if (!position) return null;
  const ratio = window.devicePixelRatio || 1;
  const hit = document.elementFromPoint(position.x / ratio, position.y / ratio);
  const tile = hit?.closest<HTMLElement>("[data-action-id]");
  return tile?.getAttribute("data-action-id") ?? null;
}

// Where "paste here" goes: the folder of the front Explorer window, else the
// Desktop.
export async function pasteHereFolder(): Promise<string | null> {
  try {
    const folder = await invoke<string | null>("file_explorer_folder");
    if (typeof folder === "string" && folder !== "") return folder;
  } catch {
    // no Explorer window: fall through to the Desktop
  }
  try {
    const desktop = (await resolveDirectory("Desktop")).replace(/[\\/]+$/, "");
    return desktop === "" ? null : desktop;
  } catch {
    return null;
  }
}
