import type { ComponentType } from "react";
import { Archive, File, FileCode, FileText, Film, Folder, Image, Music } from "lucide-react";
import type { FileKind } from "./model";

export const KIND_ICONS: Record<FileKind, ComponentType<{ size?: number | string; color?: string }>> = {
  folder: Folder,
  image: Image,
  video: Film,
  audio: Music,
  archive: Archive,
  pdf: FileText,
  doc: FileText,
  code: FileCode,
  other: File,
};
