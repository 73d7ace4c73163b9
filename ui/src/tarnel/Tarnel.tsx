// The tarnel frame: decides which view shows, how large the shape is and
// how it looks, and keeps the native side told of the window height, the
// reserved strip and the rectangles the shape covers. Each job has its own
// file: useFrameState (state and derivation), useInteractions (gestures),
// useNativeReports (height and reserve), useRectLoop (hit rectangles),
// layers, bubble and views.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { useMediaSource, type LyricsState } from "../media";
import { VIEW_FADE } from "../shared";
import type { Settings } from "../settings";
import { BubbleContent, BubbleMedia, BubbleShape, type BubbleGeometry } from "./bubble";
import { EMPTY_TRACK, type FrameTimer, type FrameTrack } from "./features";
import { useBackdropDarkness } from "./frameEvents";
import type { ActiveWidget } from "./geometry";
import { BUBBLE_LINGER_MS, COLLAPSE_CONTENT_DELAY, bubbleRect, bubbleTop } from "./interactions";
import { BackgroundLayer, ContentLayer, OutlineLayer } from "./layers";
import { useShapeMotion } from "./shapeMotion";
import { useFrameState } from "./useFrameState";
import { useNativeReports } from "./useNativeReports";
import { useRectLoop } from "./useRectLoop";
import { MiniTimer } from "./laterViews";
import { frameView } from "./views";
import { useLinger } from "./useLinger";

export interface TarnelProps {
  activeWidget: ActiveWidget;
  track?: FrameTrack;
  onTogglePlay?: () => void;
  onNextTrack?: () => void;
  onSeek?: (secs: number) => void;
  clockTimer?: FrameTimer | null;
  lyrics?: LyricsState;
  onSelectWidget?: (widget: "timer" | "spotify") => void;
}

const noop = () => {};

// `settings` come from the window root's store: the frame keeps no store of its own.
export function Tarnel({
  settings,
  activeWidget,
  track = EMPTY_TRACK,
  clockTimer = null,
  onTogglePlay = noop,
  onNextTrack,
  onSeek = noop,
  lyrics,
  onSelectWidget,
}: TarnelProps & { settings: Settings }) {
  const content = useRef<HTMLDivElement>(null);
  const f = useFrameState({ settings, activeWidget, track, clockTimer, content, onNextTrack });
  const { ui } = f;
  const shape = useShapeMotion(f.target, f.big, f.expandedSize.h, {
    phase: ui.phase,
    mini: f.mini,
    wiggle: ui.wiggleSpring,
    instantScale: ui.instantScale,
    ticker: f.lyricTicker,
  });
  const darkness = useBackdropDarkness();
  const source = useMediaSource();

  useNativeReports({
    big: f.big,
    expandedHeight: f.expandedSize.h,
    top: f.top,
    compactOff: f.compactOff,
    miniOff: f.miniOff,
    blurBehind: f.glassOn || f.frostedOn,
  });

  // --- the secondary bubble ---------------------------------------------------
  const bubble: BubbleGeometry | null =
    f.bubbleShown && f.secondary
      ? {
          kind: f.secondary,
          swapCounter: ui.swapCounter,
          size: f.bubbleSize,
          compactWidth: f.compactWidth,
          top: f.top,
          notPill: f.notPill,
        }
      : null;
  const lingering = useLinger(bubble !== null, BUBBLE_LINGER_MS);
  const bubbleRef = useRef(bubble);
  bubbleRef.current = bubble;
  const extraRects = useCallback(() => {
    const b = bubbleRef.current;
    return b ? [bubbleRect(window.innerWidth, b.compactWidth, b.size, bubbleTop(b.top, b.notPill))] : [];
  }, []);
  const kick = useRectLoop(content, extraRects);
  // Moves that do not animate (a new top, a jump, the bubble) still need a
  // measurement; animated ones keep the loop going from onUpdate.
  useEffect(kick, [
    kick,
    f.top,
    f.target.width,
    f.target.height,
    f.target.scale,
    f.target.y,
    bubble?.kind,
    bubble?.size,
    bubble?.compactWidth,
  ]);
  useEffect(() => ui.swipe.on("change", kick), [ui.swipe, kick]);

  const onBubbleTap = () => {
    if (!bubble) return;
    if (bubble.kind === "media2") return ui.tapMedia2();
    f.setPrimary(bubble.kind);
    onSelectWidget?.(bubble.kind === "timer" ? "timer" : "spotify");
  };

  // While a swap is pending, the second session is shown in place of the track.
  const pending = ui.pendingSwap;
  const shown: FrameTrack = useMemo(
    () =>
      pending
        ? {
            title: pending.to.title,
            artist: pending.to.artist || "Unknown Artist",
            albumArt: pending.to.albumArt,
            isPlaying: pending.to.isPlaying,
            positionSecs: 0,
            durationSecs: 0,
            progress: 0,
            syncedAt: pending.at,
          }
        : track,
    [pending, track],
  );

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
    collapseDelay: ui.phase !== "none" ? COLLAPSE_CONTENT_DELAY : undefined,
    expandedSize: f.expandedSize,
    menu: f.menu,
    track: shown,
    onTogglePlay,
    onNextTrack,
    onSeek,
    swapCounter: ui.swapCounter,
    volume: f.volume,
    music: {
      track: shown,
      onTogglePlay,
      onNext: onNextTrack,
      onSeek,
      isExpanded: f.big,
      isMini: f.mini,
      lyrics,
      lyricsMode: f.lyricsMode,
      onLyricsModeChange: f.setLyricsMode,
      locked: f.locked,
      onLockedChange: f.setLocked,
      onVolumePress: f.volume.openVolumeHud,
      glass: f.glassOn && f.mode === "music",
      widthAdjust: f.offsets.w,
      heightAdjust: f.offsets.h,
      extraWidth: f.lyricExtra,
      onLyricNeedWidth: f.setLyricWidthWanted,
      collapsing: ui.phase !== "none",
    },
  });

  const second = f.secondMedia;
  const bubbleFace =
    bubble?.kind === "music" ? (
      <BubbleMedia art={track.albumArt} playing={track.isPlaying} site={source.site} />
    ) : bubble?.kind === "media2" ? (
      pending ? (
        <BubbleMedia art={pending.from.albumArt} playing={pending.from.isPlaying} site={source.site} />
      ) : (
        <BubbleMedia art={second?.albumArt ?? ""} playing={!!second?.isPlaying} site={second?.site ?? ""} />
      )
    ) : bubble?.kind === "timer" && f.timer ? (
      <MiniTimer clock={f.timer} />
    ) : null;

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
        gooey={(bubble !== null || lingering) && !f.glassOn && !f.frostedOn}
        swipe={f.mode === "music" && !f.behindish ? ui.swipe : 0}
        glassTilt={settings.glassTilt}
        glassDrop={settings.glassDrop}
        darkness={darkness}
      >
        <BubbleShape g={bubble} />
      </BackgroundLayer>
      <ContentLayer
        ref={content}
        target={f.target}
        motion={shape}
        top={f.top}
        swipe={ui.swipe}
        onMove={kick}
        hideCursor={ui.hideCursor}
        handlers={ui.handlers}
      >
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
        swipe={ui.swipe}
      />
      <BubbleContent g={bubble} onTap={onBubbleTap}>
        {bubbleFace}
      </BubbleContent>
    </div>
  );
}
