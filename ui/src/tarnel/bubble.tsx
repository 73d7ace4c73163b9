// The secondary bubble beside the collapsed shape: its black shape joins
// the background (and the gooey filter), its content sits above and takes
// the tap. It shows the timer, the music or the second media session.
import { AnimatePresence, motion } from "framer-motion";
import type { ReactNode } from "react";
import { SiteLogo, type MediaSite } from "../media";
import { BUBBLE_CONTENT_ENTRY, BUBBLE_EXIT_SPRING, BUBBLE_KEYFRAMES, BUBBLE_SPRING, TARNEL_BLACK } from "../shared";
import { bubbleShownX, bubbleTop, bubbleTuckedX } from "./interactions";

export type BubbleKind = "timer" | "music" | "media2";

export interface BubbleGeometry {
  kind: BubbleKind;
  swapCounter: number;
  size: number;
  compactWidth: number;
  top: number;
  notPill: boolean;
}

const GROW = { duration: 0.6, times: [0, 0.45, 1], ease: "easeOut" as const };

const keyOf = (g: BubbleGeometry) => (g.kind === "media2" ? `media2-${g.swapCounter}` : g.kind);

function place(g: BubbleGeometry) {
  return {
    position: "absolute" as const,
    top: bubbleTop(g.top, g.notPill),
    left: `calc(50% - ${g.size / 2}px)`,
    width: g.size,
    height: g.size,
    borderRadius: g.size / 2,
  };
}

// The black shape, inside the background group.
export function BubbleShape({ g }: { g: BubbleGeometry | null }) {
  return (
    <AnimatePresence>
      {g && (
        <motion.div
          key={keyOf(g)}
          data-tarnel-bubble-shape=""
          style={{ ...place(g), background: TARNEL_BLACK }}
          initial={{ x: bubbleTuckedX(g.compactWidth, g.size), scaleX: 0.5, scaleY: 0.5 }}
          animate={{
            x: bubbleShownX(g.compactWidth, g.size),
            scaleX: [...BUBBLE_KEYFRAMES.scaleX],
            scaleY: [...BUBBLE_KEYFRAMES.scaleY],
          }}
          exit={{ x: bubbleTuckedX(g.compactWidth, g.size), scale: 0.5, scaleX: 0.5, scaleY: 0.5, transition: BUBBLE_EXIT_SPRING }}
          transition={{ x: BUBBLE_SPRING, scaleX: GROW, scaleY: GROW }}
        />
      )}
    </AnimatePresence>
  );
}

// The content above the shape; a primary-button press is its tap.
export function BubbleContent({ g, onTap, children }: { g: BubbleGeometry | null; onTap: () => void; children?: ReactNode }) {
  return (
    <AnimatePresence>
      {g && (
        <motion.div
          key={keyOf(g)}
          data-tarnel-bubble=""
          style={{ ...place(g), zIndex: 60, pointerEvents: "auto", cursor: "pointer", overflow: "hidden", color: "white" }}
          initial={{ x: bubbleTuckedX(g.compactWidth, g.size), scale: 0.55, opacity: 0 }}
          animate={{ x: bubbleShownX(g.compactWidth, g.size), scale: 1, opacity: 1 }}
          exit={{ x: bubbleTuckedX(g.compactWidth, g.size), scale: 0.55, opacity: 0, transition: BUBBLE_EXIT_SPRING }}
          transition={BUBBLE_CONTENT_ENTRY}
          whileTap={{ scale: 0.88, transition: { type: "spring", stiffness: 600, damping: 30 } }}
          onMouseDown={(e) => e.preventDefault()}
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            e.stopPropagation();
            onTap();
          }}
        >
          {children}
        </motion.div>
      )}
    </AnimatePresence>
  );
}

// The media face of the bubble: the art in a round clip, or the site's mark.
export function BubbleMedia({ art, playing, site }: { art: string; playing: boolean; site: MediaSite }) {
  return (
    <div style={{ width: "100%", height: "100%", background: "black", padding: 4 }}>
      <div style={{ position: "relative", width: "100%", height: "100%", borderRadius: "50%", overflow: "hidden", background: "rgba(255,255,255,0.1)", display: "grid", placeItems: "center" }}>
        {art ? (
          <img src={art} alt="" draggable={false} style={{ width: "100%", height: "100%", objectFit: "cover" }} />
        ) : (
          <span style={{ display: "grid", color: "rgba(255, 255, 255, 0.7)" }}>
            <SiteLogo site={site} size={15} />
          </span>
        )}
        {!playing && <div style={{ position: "absolute", inset: 0, background: "rgba(0,0,0,0.45)" }} />}
      </div>
    </div>
  );
}
