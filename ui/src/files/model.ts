// The pure side of the file tools: what a dragged path is, how a selection
// reads, and which actions fit it. The drop controller, the file panel and
// the radial menu all build on these.
import type { ComponentType } from "react";
import {
  Archive,
  Copy,
  Crop,
  Download,
  Eraser,
  FileText,
  Film,
  Image,
  Info,
  Minimize2,
  Music,
  Pencil,
  Scissors,
  Terminal,
  Trash2,
} from "lucide-react";
import { translateIndonesian, type TranslateFn } from "../settings";
import { ACTION_ICONS } from "./actionIcons";

export type FileKind = "folder" | "image" | "video" | "audio" | "archive" | "pdf" | "doc" | "code" | "other";

// What `file_inspect` answers for one path.
export interface FileInfo {
  path: string;
  name: string;
  ext: string;
  isDir: boolean;
  size: number | null;
  children: number | null;
  exists: boolean;
}

// A dropped file as the panel shows it: what was inspected, and its kind.
export interface FileItem extends Omit<FileInfo, "exists"> {
  kind: FileKind;
}

// What `file_tools` answers.
export interface FileToolAvailability {
  sevenZip: boolean;
  rar: boolean;
  ffmpeg: boolean;
}

export const NO_FILE_TOOLS: FileToolAvailability = { sevenZip: false, rar: false, ffmpeg: false };

export type ActionTone = "neutral" | "accent" | "danger";

export interface FileAction {
  id: string;
  label: string;
  Icon: ComponentType<{ size?: number | string; color?: string; strokeWidth?: number }>;
  tone: ActionTone;
  svg?: string;
}

export const FILE_KIND_EXTENSIONS: ReadonlyArray<readonly [FileKind, readonly string[]]> = [
  ["image", ["png", "jpg", "jpeg", "webp", "bmp", "gif", "tif", "tiff", "ico"]],
  ["video", ["mp4", "mkv", "avi", "mov", "webm", "wmv", "flv", "m4v"]],
  ["audio", ["mp3", "wav", "flac", "m4a", "ogg", "aac", "wma", "opus"]],
  ["archive", ["zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz"]],
  ["pdf", ["pdf"]],
  ["doc", ["doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "rtf", "csv", "md", "odt"]],
  [
    "code",
    ["js", "ts", "tsx", "jsx", "rs", "py", "html", "css", "json", "java", "c", "cpp", "cs", "go", "php", "sh", "bat", "ps1", "toml", "yml", "yaml", "xml", "sql"],
  ],
];

export const CONVERT_ACTIONS: ReadonlySet<string> = new Set(["img_ico", "img_svg", "pdf_png", "pdf_jpg", "pdf_docx", "doc_pdf"]);
export const INSTANT_ACTIONS: ReadonlySet<string> = new Set(["copy", "cut", "copy_path", "reveal", "terminal"]);
export const CROP_EXTENSIONS: ReadonlySet<string> = new Set(["jpg", "jpeg", "png", "webp", "bmp"]);
export const DOC_PDF_EXTENSIONS: ReadonlySet<string> = new Set(["doc", "docx", "rtf", "odt"]);
export const IMAGE_TARGETS: ReadonlyArray<readonly [string, string]> = [
  ["png", "PNG"],
  ["jpg", "JPG"],
  ["webp", "WebP"],
  ["ico", "ICO"],
  ["svg", "SVG"],
];

export const ACTION_CLEAR_MS = 1100;
export const CLIPBOARD_CLEAR_MS = 550;
export const PASTE_DONE_MS = 1300;
// The folder animation's swallow 260 + hold 150 + close 190 ms.
export const DROP_ANIMATION_MS = 600;

export function classifyFile(ext: string, isDir: boolean): FileKind {
  if (isDir) return "folder";
  const e = ext.toLowerCase();
  for (const [kind, exts] of FILE_KIND_EXTENSIONS) if (exts.includes(e)) return kind;
  return "other";
}

const SIZE_UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes)) return "";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = value >= 10 || unit === 0 ? String(Math.round(value)) : value.toFixed(1);
  return `${text} ${SIZE_UNITS[unit]}`;
}

export interface SelectionSummary {
  title: string;
  subtitle: string;
  kind: FileKind;
}

function commonKind(items: readonly FileItem[]): FileKind | null {
  const first = items[0]?.kind;
  return first !== undefined && items.every((i) => i.kind === first) ? first : null;
}

export function describeSelection(items: readonly FileItem[], t: TranslateFn = translateIndonesian): SelectionSummary {
  if (items.length === 0) return { title: t("fileDesc.file"), subtitle: "", kind: "other" };
  if (items.length === 1) {
    const item = items[0];
    let subtitle: string;
    if (item.isDir) {
      subtitle = item.children === null ? t("fileDesc.folder") : t("fileDesc.folderItems", { n: item.children });
    } else {
      subtitle = [item.ext.toUpperCase(), formatFileSize(item.size)].filter((s) => s !== "").join(" · ");
    }
    return { title: item.name, subtitle, kind: item.kind };
  }
  const title = t("fileDesc.items", { n: items.length });
  const kind = commonKind(items);
  if (kind === null) return { title, subtitle: t("fileDesc.mixed"), kind: "other" };
  return { title, subtitle: t("fileDesc.nKind", { n: items.length, kind: t(`fileKind.${kind}`) }), kind };
}

const ACTION_ICON_COMPONENTS: Record<string, FileAction["Icon"]> = {
  zip: Archive,
  rar: Archive,
  "7z": Archive,
  terminal: Terminal,
  img_png: Image,
  img_jpg: Image,
  img_webp: Image,
  img_ico: Image,
  img_svg: Image,
  pdf_png: Image,
  pdf_jpg: Image,
  img_pdf: FileText,
  pdf_docx: FileText,
  doc_pdf: FileText,
  img_shrink: Minimize2,
  pdf_shrink: Minimize2,
  img_rmbg: Eraser,
  extract_folder: Download,
  vid_mp4: Film,
  vid_mp3: Music,
  aud_mp3: Music,
  aud_wav: Music,
  copy: Copy,
  cut: Scissors,
  rename: Pencil,
  props: Info,
  trash: Trash2,
  crop: Crop,
};

export function makeAction(id: string, label: string, tone: ActionTone = "accent"): FileAction {
  const action: FileAction = { id, label, Icon: ACTION_ICON_COMPONENTS[id] ?? FileText, tone };
  const svg = ACTION_ICONS[id];
  if (svg !== undefined) action.svg = svg;
  return action;
}

const normExt = (ext: string) => {
  const e = ext.toLowerCase().replace(/^\./, "");
  return e === "jpeg" ? "jpg" : e;
};

export function buildActions(
  items: readonly FileItem[],
  tools: FileToolAvailability,
  t: TranslateFn = translateIndonesian,
): FileAction[] {
  if (items.length === 0) return [];
  const all = (pred: (i: FileItem) => boolean) => items.every(pred);
  const allExt = (ext: string) => all((i) => normExt(i.ext) === ext);
  const zip = () => makeAction("zip", "ZIP");
  const out: FileAction[] = [];
  switch (commonKind(items) ?? "mixed") {
    case "folder":
      out.push(zip());
      if (tools.rar) out.push(makeAction("rar", "RAR"));
      if (tools.sevenZip) out.push(makeAction("7z", "7z"));
      if (items.length === 1) out.push(makeAction("terminal", "Terminal"));
      break;
    case "image":
      for (const [target, label] of IMAGE_TARGETS) if (!allExt(target)) out.push(makeAction(`img_${target}`, label));
      out.push(makeAction("img_pdf", items.length === 1 ? "PDF" : t("fileAction.onePdf")));
      out.push(makeAction("img_shrink", t("fileAction.shrink")));
      out.push(makeAction("img_rmbg", t("fileAction.removeBg")));
      out.push(zip());
      break;
    case "pdf":
      out.push(makeAction("pdf_png", "PNG"), makeAction("pdf_jpg", "JPG"), makeAction("pdf_docx", "Word"));
      out.push(makeAction("pdf_shrink", t("fileAction.shrink")), zip());
      break;
    case "archive":
      out.push(makeAction("extract_folder", t("fileAction.extract")));
      break;
    case "video":
      if (tools.ffmpeg) {
        if (!allExt("mp4")) out.push(makeAction("vid_mp4", "MP4"));
        out.push(makeAction("vid_mp3", t("fileAction.convertMp3")));
      }
      out.push(zip());
      break;
    case "audio":
      if (tools.ffmpeg) {
        if (!allExt("mp3")) out.push(makeAction("aud_mp3", "MP3"));
        if (!allExt("wav")) out.push(makeAction("aud_wav", "WAV"));
      }
      out.push(zip());
      break;
    case "doc":
      if (all((i) => DOC_PDF_EXTENSIONS.has(normExt(i.ext)))) out.push(makeAction("doc_pdf", "PDF"));
      out.push(zip());
      break;
    default:
      out.push(zip());
  }
  out.push(
    makeAction("copy", t("fileAction.copy"), "neutral"),
    makeAction("cut", t("fileAction.cut"), "neutral"),
    makeAction("rename", t("fileAction.rename"), "neutral"),
    makeAction("props", t("fileAction.props"), "neutral"),
    makeAction("trash", t("fileAction.trash"), "danger"),
  );
  return out;
}

export function withCropAction(
  actions: FileAction[],
  items: readonly FileItem[],
  cropEnabled: boolean,
  t: TranslateFn = translateIndonesian,
): FileAction[] {
  if (!cropEnabled || items.length !== 1) return actions;
  const item = items[0];
  if (item.isDir || !CROP_EXTENSIONS.has(item.ext.toLowerCase().replace(/^\./, ""))) return actions;
  if (actions.some((a) => a.id === "crop")) return actions;
  const at = Math.min(3, actions.length);
  const crop: FileAction = { id: "crop", label: t("fileAction.crop"), Icon: Crop, tone: "neutral" };
  return [...actions.slice(0, at), crop, ...actions.slice(at)];
}

export function samePaths(items: readonly FileItem[], paths: readonly string[]): boolean {
  return items.length === paths.length && items.every((item, i) => item.path === paths[i]);
}

export function toFileItem(info: FileInfo): FileItem {
  return {
    path: info.path,
    name: info.name,
    ext: info.ext,
    isDir: info.isDir,
    size: info.size ?? null,
    children: info.children ?? null,
    kind: classifyFile(info.ext ?? "", info.isDir),
  };
}

// The items and mode of a copy or cut made in another window (the radial
// window's "radial-paste" event); null when the payload is not one.
export function readPastePayload(payload: unknown): { items: FileItem[]; mode: "copy" | "cut" } | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { items, mode } = payload as { items?: unknown; mode?: unknown };
  if ((mode !== "copy" && mode !== "cut") || !Array.isArray(items)) return null;
  const valid = items.filter(
    (i): i is FileInfo =>
      typeof i === "object" && i !== null && typeof i.path === "string" && typeof i.name === "string",
  );
  if (valid.length === 0) return null;
  return {
    items: valid.map((i) => toFileItem({ ...i, ext: typeof i.ext === "string" ? i.ext : "", isDir: i.isDir === true })),
    mode,
  };
}
