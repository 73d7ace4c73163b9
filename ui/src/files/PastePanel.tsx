// The tarnel's paste bar after a copy or cut. Its texts are fixed Indonesian.
import { AnimatePresence, motion } from "framer-motion";
import { Check, ClipboardPaste, FolderOpen, LoaderCircle, X } from "lucide-react";
import { describeSelection } from "./model";
import { KIND_ICONS } from "./kindIcons";
import type { PasteState } from "./useFileDrop";

export function lastPathSegment(path: string): string {
  const parts = path.split(/[\\/]+/).filter(Boolean);
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

export interface PastePanelProps {
  paste: PasteState;
  onPaste(): void;
  onBrowse(): void;
  onDismiss(): void;
}

function statusText(paste: PasteState, subtitle: string): string {
  switch (paste.phase) {
    case "picking":
      return "Pilih folder…";
    case "running":
      return paste.dest ? `to ${lastPathSegment(paste.dest)}` : "Mencari folder…";
    case "done":
      return paste.message || "Selesai";
    case "error":
      return paste.message || "Gagal menempel";
    default:
      return subtitle;
  }
}

const ONE_LINE = { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" } as const;
const ROUND = { display: "grid", placeItems: "center", borderRadius: "50%", background: "rgba(255,255,255,0.1)", flex: "none" } as const;

export function PastePanel({ paste, onPaste, onBrowse, onDismiss }: PastePanelProps) {
  const summary = describeSelection(paste.items);
  const Icon = KIND_ICONS[summary.kind];
  const text = statusText(paste, summary.subtitle);
  const waiting = paste.phase === "picking" || paste.phase === "running";
  const offer = paste.phase === "ready" || paste.phase === "error";
  return (
    <div
      onClick={(e) => e.stopPropagation()}
      style={{ display: "flex", alignItems: "center", gap: 8, height: "100%", padding: "0 6px" }}
    >
      <div style={{ width: 26, height: 26, borderRadius: 8, background: "rgba(255,255,255,0.1)", display: "grid", placeItems: "center", flex: "none" }}>
        <Icon size={14} />
      </div>
      <div style={{ minWidth: 0, flex: 1 }}>
        <div style={{ fontSize: 11.5, fontWeight: 600, ...ONE_LINE }}>{summary.title}</div>
        <AnimatePresence mode="wait" initial={false}>
          <motion.div
            key={`${paste.phase}:${text}`}
            initial={{ opacity: 0, y: 3 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -3 }}
            transition={{ duration: 0.14 }}
            style={{ display: "flex", alignItems: "center", gap: 4, minWidth: 0 }}
          >
            {paste.phase === "done" ? (
              <Check size={10} className="text-emerald-300" />
            ) : (
              <span className="bg-sky-400/20 text-sky-200" style={{ fontSize: 9, fontWeight: 600, borderRadius: 5, padding: "0 4px", flex: "none" }}>
                {paste.mode === "cut" ? "Move" : "+ Copy"}
              </span>
            )}
            <span className={paste.phase === "error" ? "text-red-300" : ""} style={{ fontSize: 10, color: paste.phase === "error" ? undefined : "rgba(255,255,255,0.5)", ...ONE_LINE }}>
              {text}
            </span>
          </motion.div>
        </AnimatePresence>
      </div>
      {waiting && <LoaderCircle size={17} className="animate-spin" />}
      {offer && (
        <>
          <motion.button
            type="button"
            className="bg-sky-400"
            data-tip="Tempel di folder yang sedang dibuka"
            whileTap={{ scale: 0.92 }}
            transition={{ type: "spring", stiffness: 520, damping: 28 }}
            onClick={onPaste}
            style={{ height: 26, borderRadius: 13, padding: "0 10px", display: "flex", alignItems: "center", gap: 5, fontSize: 11, fontWeight: 600, color: "#fff", flex: "none" }}
          >
            <ClipboardPaste size={13} />
            Paste
          </motion.button>
          <button type="button" aria-label="Pilih folder" data-tip="Pilih folder tujuan" onClick={onBrowse} style={{ ...ROUND, width: 26, height: 26 }}>
            <FolderOpen size={13} />
          </button>
          <button type="button" aria-label="Tutup" onClick={onDismiss} style={{ ...ROUND, width: 22, height: 22 }}>
            <X size={12} />
          </button>
        </>
      )}
      {paste.phase === "done" && <Check size={17} className="text-emerald-300" />}
    </div>
  );
}
