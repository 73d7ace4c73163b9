// The tarnel frame: decides which view shows, how large the shape is and
// how it looks, and keeps the native side told of the window height, the
// reserved strip and the rectangles the shape covers. Each job has its own
// file: useFrameState (state and derivation), useNativeReports (height and
// reserve), useRectLoop (hit rectangles), layers and views.
import { useEffect, useRef } from "react";
import { AnimatePresence, motion, useMotionValue } from "framer-motion";
import { VIEW_FADE } from "../shared";
import type { Settings } from "../settings";
import { EMPTY_TRACK, type FrameTimer, type FrameTrack } from "./features";
import { useBackdropDarkness } from "./frameEvents";
import type { ActiveWidget } from "./geometry";
import { BackgroundLayer, ContentLayer, OutlineLayer } from "./layers";
import { useShapeMotion } from "./shapeMotion";
import { useFrameState } from "./useFrameState";
import { useNativeReports } from "./useNativeReports";
import { useRectLoop } from "./useRectLoop";
import { frameView } from "./views";

export interface TarnelProps {
  activeWidget: ActiveWidget;
  track?: FrameTrack;
  onTogglePlay?: () => void;
  onNextTrack?: () => void;
  onSeek?: (secs: number) => void;
  clockTimer?: FrameTimer | null;
  lyrics?: unknown;
  onSelectWidget?: (widget: "timer" | "spotify") => void;
}

// `settings` come from the window root's store: the frame keeps no store of its own.
export function Tarnel({
  settings,
  activeWidget,
  track = EMPTY_TRACK,
  clockTimer = null,
  onTogglePlay,
  onNextTrack,
  onSeek,
}: TarnelProps & { settings: Settings }) {
  const f = useFrameState({ settings, activeWidget, track, clockTimer });
  const swipe = useMotionValue(0);
  const shape = useShapeMotion(f.target, f.big, f.expandedSize.h);
  const darkness = useBackdropDarkness();

  useNativeReports({
    big: f.big,
    expandedHeight: f.expandedSize.h,
    top: f.top,
    compactOff: f.compactOff,
    miniOff: f.miniOff,
  });
  const content = useRef<HTMLDivElement>(null);
  const kick = useRectLoop(content);
  // Moves that do not animate (a new top, a jump) still need a measurement;
  // animated ones keep the loop going from onUpdate.
  useEffect(kick, [kick, f.top, f.target.width, f.target.height, f.target.scale, f.target.y]);

  const view = frameView({
    hudCounts: f.hudCounts,
    hud: f.hud,
    compactHud: f.compactHud,
    mode: f.mode,
    big: f.big,
    mini: f.mini,
    compactWidth: f.compactWidth,
    bubbleSize: f.bubbleSize,
    volumeHudOpen: f.volumeHudOpen,
    drop: f.drop,
    timer: f.timer,
    expandedSize: f.expandedSize,
    menu: f.menu,
    track,
    onTogglePlay,
    onNextTrack,
    onSeek,
  });

  return (
    <div style={{ position: "absolute", inset: 0, pointerEvents: "none" }}>
      <BackgroundLayer
        target={f.target}
        transition={shape.transition}
        top={f.top}
        shoulder={f.shoulder}
        notPill={f.notPill}
        glassOn={f.glassOn}
        frostedOn={f.frostedOn}
        gooey={f.bubbleShown && !f.glassOn && !f.frostedOn}
        swipe={f.mode === "music" && !f.behindish ? swipe : 0}
        glassTilt={settings.glassTilt}
        glassDrop={settings.glassDrop}
      />
      <ContentLayer ref={content} target={f.target} motion={shape} top={f.top} swipe={swipe} onMove={kick} onClick={f.onContentClick}>
        <AnimatePresence mode="wait" initial={false}>
          {view && (
            <motion.div
              key={view.key}
              variants={VIEW_FADE}
              initial="initial"
              animate="animate"
              exit="exit"
              style={{ position: "absolute", inset: 0 }}
            >
              {view.node}
            </motion.div>
          )}
        </AnimatePresence>
      </ContentLayer>
      <OutlineLayer
        target={f.target}
        top={f.top}
        shoulder={f.shoulder}
        notPill={f.notPill}
        hidden={f.glassOn || f.frostedOn}
        transition={shape.transition}
        darkness={darkness}
      />
    </div>
  );
}
