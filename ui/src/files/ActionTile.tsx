// One action of the file panel: a glass tile carrying the action's id for the
// drag hit test, with the folder animation and the action's status.
import { memo, useCallback, useMemo, useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { Check, LoaderCircle, X } from "lucide-react";
import { GLASS_HOVER_SCALE, GLASS_PRESS_SPRING, GLASS_TAP_SCALE, TIP_BACKING, trackPointerGlow } from "../shared";
import { useI18n } from "../settings";
import { FolderIcon, useFolderPhase } from "./FolderIcon";
import type { ActionTone, FileAction } from "./model";
import type { ActionStatus } from "./useFileDrop";

// Lit glyphs are darkened just enough to read 3:1 on the lit tile's light grey.
export const TONE_COLOURS: Record<ActionTone, { idle: string; lit: string; tint: string | null }> = {
  neutral: { idle: "#ffffff", lit: "#0A7DF2", tint: null },
  accent: { idle: "#BAE6FD", lit: "#0A7DF2", tint: "rgba(56, 189, 248, 0.22)" },
  danger: { idle: "#FECACA", lit: "#E93F35", tint: "rgba(239, 68, 68, 0.22)" },
};
// The armed tile's question is text, not a glyph: its red is darkened further,
// just to 4.5:1 on the same lit grey.
export const ARMED_TEXT_COLOUR = "#B7312A";

export interface ActionTileProps {
  action: FileAction;
  index: number;
  status?: ActionStatus;
  active: boolean;
  dragOver: boolean;
  armed: boolean;
  bubbleBelow?: boolean;
  onRun(id: string): void;
}

const ENTRY = { opacity: 0, scale: 0.55, y: 12, filter: "blur(6px)" };
// The name bubble sits 27 px above the tile, centred; on the top row as far
// under it, off the header's icon and text (a second row's space is always
// there under it).
const BUBBLE_PLACE = {
  position: "absolute",
  left: "50%",
  top: -27,
  transform: "translateX(-50%)",
  pointerEvents: "none",
} as const;
const BUBBLE_PLACE_BELOW = { ...BUBBLE_PLACE, top: 70 + 5 } as const;
// The tips' dark backing: the bubble lies over the next row's tile and glyph.
const BUBBLE = {
  ...TIP_BACKING,
  display: "flex",
  alignItems: "center",
  height: 22,
  padding: "0 8px",
  borderRadius: 11,
  fontSize: 10.5,
  whiteSpace: "nowrap",
} as const;
const ARMED_TEXT = { fontSize: 13, fontWeight: 600, color: ARMED_TEXT_COLOUR } as const;
const noFocus = (e: { preventDefault(): void }) => e.preventDefault();

export const ActionTile = memo(function ActionTile({ action, index, status, active, dragOver, armed, bubbleBelow, onRun }: ActionTileProps) {
  const { t } = useI18n();
  const { phase, shownStatus } = useFolderPhase(action.svg !== undefined, dragOver, status);
  const [mouseOver, setMouseOver] = useState(false);
  const lit = active || armed || phase === "swallow" || phase === "hold" || phase === "closing";
  const bubble = (active || mouseOver) && !armed;
  const label = action.label.trim();
  const tone = TONE_COLOURS[action.tone];
  const colour = lit ? tone.lit : tone.idle;

  const animate = useMemo(
    () => ({
      opacity: 1,
      scale: lit ? GLASS_HOVER_SCALE + 0.03 : 1,
      y: 0,
      filter: "blur(0px)",
      transition: { type: "spring" as const, stiffness: 380, damping: 24, delay: 0.05 + index * 0.024 },
    }),
    [lit, index],
  );
  const style = useMemo(
    () => ({ position: "relative" as const, height: 70, borderRadius: 18, zIndex: bubble ? 30 : undefined, display: "grid", placeItems: "center" }),
    [bubble],
  );
  const onClick = useCallback(() => onRun(action.id), [onRun, action.id]);

  let content;
  if (armed) content = <span style={ARMED_TEXT}>{t("filePanel.sure")}</span>;
  else if (shownStatus === "running") content = <LoaderCircle size={28} className="animate-spin" />;
  else if (shownStatus === "done") content = <Check size={30} className="text-emerald-300" />;
  else if (shownStatus === "error") content = <X size={30} className="text-red-300" />;
  else if (action.svg !== undefined)
    content = (
      <FolderIcon phase={phase}>
        <action.Icon size={15} />
      </FolderIcon>
    );
  else content = <action.Icon size={32} />;

  return (
    <motion.button
      type="button"
      data-action-id={action.id}
      aria-label={label}
      className={lit ? "lg-glass lg-glass-lit" : "lg-glass"}
      style={style}
      initial={ENTRY}
      animate={animate}
      whileHover={{ scale: GLASS_HOVER_SCALE }}
      whileTap={{ scale: GLASS_TAP_SCALE }}
      transition={GLASS_PRESS_SPRING}
      onPointerMove={trackPointerGlow}
      onMouseEnter={() => setMouseOver(true)}
      onMouseLeave={() => setMouseOver(false)}
      onMouseDown={noFocus}
      onClick={onClick}
    >
      {!lit && tone.tint && (
        <span aria-hidden style={{ position: "absolute", inset: 0, borderRadius: 18, background: tone.tint, pointerEvents: "none" }} />
      )}
      <span
        style={{ position: "relative", width: 48, height: 48, display: "grid", placeItems: "center", color: colour, transition: "color 200ms" }}
      >
        {content}
      </span>
      <span style={bubbleBelow ? BUBBLE_PLACE_BELOW : BUBBLE_PLACE}>
        <AnimatePresence>
          {bubble && (
            <motion.span
              key="bubble"
              data-action-bubble
              initial={{ opacity: 0, y: bubbleBelow ? -4 : 4, scale: 0.85 }}
              animate={{ opacity: 1, y: 0, scale: 1 }}
              exit={{ opacity: 0, y: bubbleBelow ? -4 : 4, scale: 0.85 }}
              transition={{ type: "spring", stiffness: 520, damping: 22 }}
              style={BUBBLE}
            >
              {label}
            </motion.span>
          )}
        </AnimatePresence>
      </span>
    </motion.button>
  );
});
