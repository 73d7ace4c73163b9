// The expanded tarnel's file panel: header, a grid of action tiles, or the
// rename and properties views.
import { AnimatePresence, motion } from "framer-motion";
import { ArrowLeft, X } from "lucide-react";
import { GlassButton, LiquidGlassLayer } from "../shared";
import { useI18n } from "../settings";
import { ActionTile } from "./ActionTile";
import { FolderStyleSheet } from "./FolderIcon";
import { KIND_ICONS } from "./kindIcons";
import { describeSelection } from "./model";
import { PropertiesView } from "./PropertiesView";
import { TILE_COLUMNS } from "./panelSize";
import { RenameForm } from "./RenameForm";
import type { FileDropController } from "./useFileDrop";

export const ACTION_HINT_KEYS: Readonly<Record<string, string>> = {
  copy: "filePanel.hintCopy",
  img_rmbg: "filePanel.hintRmbg",
  pdf_shrink: "filePanel.hintShrink",
};

// The drop's state as the controller keeps it, and the panel's own callbacks.
export interface FilePanelProps
  extends Pick<FileDropController, "items" | "actions" | "hovering" | "hoverId" | "armedId" | "status" | "message" | "view" | "propsState"> {
  onRun(id: string): void;
  onBack(): void;
  onClose(): void;
  onRename(name: string): void;
}

const noFocus = (e: { preventDefault(): void }) => e.preventDefault();
const ROUND_BUTTON = { width: 28, height: 28, borderRadius: 14, display: "grid", placeItems: "center", flex: "none" } as const;

export function FilePanel(p: FilePanelProps) {
  const { t } = useI18n();
  const summary = describeSelection(p.items, t);
  const KindIcon = KIND_ICONS[summary.kind];

  let line: string;
  if (p.message) line = p.message;
  else if (p.view === "rename") line = t(p.items.length === 1 ? "filePanel.renameOne" : "filePanel.renameMany");
  else if (p.view === "props") line = t("fileAction.props");
  else if (p.hovering) {
    const hovered = p.actions.find((a) => a.id === p.hoverId);
    line = hovered ? (ACTION_HINT_KEYS[hovered.id] ? t(ACTION_HINT_KEYS[hovered.id]) : hovered.label.trim()) : t("filePanel.hintDrop");
  } else line = summary.subtitle;

  let body;
  if (p.view === "rename")
    body = <RenameForm items={p.items} busy={p.status.rename === "running"} onSubmit={p.onRename} onCancel={p.onBack} />;
  else if (p.view === "props") body = <PropertiesView state={p.propsState} />;
  else
    body = (
      <div style={{ display: "grid", gridTemplateColumns: `repeat(${TILE_COLUMNS}, 1fr)`, gap: 8 }}>
        {p.actions.map((a, i) => (
          <ActionTile
            key={a.id}
            action={a}
            index={i}
            status={p.status[a.id]}
            active={p.hoverId === a.id}
            dragOver={p.hovering && p.hoverId === a.id}
            armed={p.armedId === a.id}
            bubbleBelow={i < TILE_COLUMNS}
            onRun={p.onRun}
          />
        ))}
      </div>
    );

  return (
    <div
      data-file-panel
      onClick={(e) => e.stopPropagation()}
      style={{ display: "flex", flexDirection: "column", width: "100%", height: "100%", padding: 18, boxSizing: "border-box" }}
    >
      <LiquidGlassLayer />
      <FolderStyleSheet />
      <div style={{ display: "flex", alignItems: "center", gap: 10, height: 54, flex: "none", paddingBottom: 8, boxSizing: "border-box" }}>
        <div data-file-kind className="lg-glass" style={{ width: 40, height: 40, borderRadius: 13, display: "grid", placeItems: "center", flex: "none" }}>
          <KindIcon size={20} color="rgba(255,255,255,0.9)" />
        </div>
        <div style={{ minWidth: 0, flex: 1 }}>
          <div style={{ fontSize: 14, fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{summary.title}</div>
          <AnimatePresence mode="wait" initial={false}>
            <motion.div
              key={line}
              data-tip={line}
              initial={{ opacity: 0, y: 4 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -4 }}
              transition={{ duration: 0.16 }}
              style={{
                fontSize: 11.5,
                color: "rgba(255,255,255,0.5)",
                display: "-webkit-box",
                WebkitLineClamp: 2,
                WebkitBoxOrient: "vertical",
                overflow: "hidden",
              }}
            >
              {line}
            </motion.div>
          </AnimatePresence>
        </div>
        {!p.hovering && (
          <div style={{ display: "flex", gap: 6, flex: "none" }}>
            {p.view !== "menu" && (
              <GlassButton aria-label={t("fileMenu.back")} onMouseDown={noFocus} onClick={p.onBack} style={ROUND_BUTTON}>
                <ArrowLeft size={14} />
              </GlassButton>
            )}
            <GlassButton aria-label={t("filePanel.close")} onMouseDown={noFocus} onClick={p.onClose} style={ROUND_BUTTON}>
              <X size={14} />
            </GlassButton>
          </div>
        )}
      </div>
      <div style={{ flex: 1, minHeight: 0 }}>{body}</div>
    </div>
  );
}
