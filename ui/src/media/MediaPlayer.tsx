// The music content of the tarnel: the compact player or lyric ticker while
// collapsed, the expanded player or the lyrics view while big, nothing while
// mini. Commands go out from here; the track model is told first, so the
// views answer at once.
import { useEffect, useRef, useState } from "react";
import { AnimatePresence, motion, type Variants } from "framer-motion";
import { Lock, LockOpen } from "lucide-react";
import { invoke } from "../bridge";
import { COMPACT_CONTENT_DELAY, EASE_SOFT_OUT, MorphContent } from "../shared";
import { CompactPlayer } from "./CompactPlayer";
import { ExpandedPlayer, type MediaCommand } from "./ExpandedPlayer";
import { LyricTicker } from "./LyricTicker";
import { LyricsPanel } from "./lyrics/LyricsPanel";
import { EMPTY_LYRICS, type LyricsState } from "./lyrics/state";
import { useActiveLyricLine } from "./lyrics/useLyrics";
import { useMediaSource } from "./mediaSource";
import { setSkipDirection } from "./skipDirection";
import type { MediaTrack } from "./trackModel";
import { useAlbumPalette } from "./useAlbumPalette";
import { usePlaybackPosition } from "./usePlaybackPosition";

export interface MediaPlayerProps {
  track: MediaTrack;
  onTogglePlay: () => void;
  onNext?: () => void;
  onSeek: (secs: number) => void;
  isExpanded: boolean;
  isMini: boolean;
  widthAdjust?: number;
  heightAdjust?: number;
  extraWidth?: number;
  onLyricNeedWidth?: (w: number) => void;
  lyrics?: LyricsState;
  lyricsMode?: boolean;
  onLyricsModeChange?: (on: boolean) => void;
  locked?: boolean;
  onLockedChange?: (locked: boolean) => void;
  onVolumePress?: () => void;
  glass?: boolean;
  collapsing?: boolean; // right after a collapse from expanded: compact content waits
}

// Sends a transport command after telling the track model; a failed toggle is undone.
export function useMediaCommands(onTogglePlay: () => void, onNext?: () => void) {
  return (name: MediaCommand): Promise<boolean> => {
    if (name === "media_next") {
      setSkipDirection(1);
      onNext?.();
    } else if (name === "media_previous") setSkipDirection(-1);
    else onTogglePlay();
    return invoke(name).then(
      () => true,
      (err) => {
        console.error(`${name} gagal:`, err);
        if (name === "media_toggle_play") onTogglePlay();
        return false;
      },
    );
  };
}

export function useSeekCommand(onSeek: (s: number) => void) {
  return (s: number) => {
    onSeek(s);
    invoke("media_seek", { positionSecs: s }).catch((err) => console.error("media_seek gagal:", err));
  };
}

const SLIDE: Variants = {
  enter: (dir: number) => ({ x: 26 * dir, scale: 0.96, filter: "blur(12px)", opacity: 0 }),
  rest: { x: 0, scale: 1, filter: "blur(0px)", opacity: 1, transition: { duration: 0.38, ease: EASE_SOFT_OUT } },
  leave: (dir: number) => ({ x: -26 * dir, scale: 0.96, filter: "blur(12px)", opacity: 0, transition: { duration: 0.22, ease: "easeIn" as const } }),
};

export function MediaPlayer(p: MediaPlayerProps) {
  const {
    track,
    lyrics = EMPTY_LYRICS,
    lyricsMode = false,
    locked = false,
    widthAdjust = 0,
    heightAdjust = 0,
    extraWidth = 0,
  } = p;
  const palette = useAlbumPalette(track.albumArt);
  const { kind, site } = useMediaSource();
  const setLyricsMode = p.onLyricsModeChange;
  useEffect(() => {
    if (kind === "video" && lyricsMode) setLyricsMode?.(false);
  }, [kind, lyricsMode, setLyricsMode]);

  const { getPosition } = usePlaybackPosition(track);
  const active = useActiveLyricLine(getPosition, lyrics.lines, lyricsMode && lyrics.status === "ready");
  const [showTranslation, setShowTranslation] = useState(false);
  useEffect(() => setShowTranslation(false), [track.title]);

  const runCommand = useMediaCommands(p.onTogglePlay, p.onNext);
  const seek = useSeekCommand(p.onSeek);
  const dir = useRef(1);
  const lastMode = useRef(lyricsMode);
  if (lastMode.current !== lyricsMode) {
    dir.current = lyricsMode ? 1 : -1;
    lastMode.current = lyricsMode;
  }

  let content: { key: string; node: React.ReactNode } | null = null;
  if (p.isExpanded) {
    content = {
      key: "expanded",
      node: (
        <MorphContent variant="expanded" width={355} height={210}>
          <div style={{ position: "relative", width: 355, height: 210, overflow: "hidden" }}>
            <AnimatePresence initial={false} mode="popLayout" custom={dir.current}>
              <motion.div
                key={lyricsMode ? "lyrics" : "player"}
                custom={dir.current}
                variants={SLIDE}
                initial="enter"
                animate="rest"
                exit="leave"
                style={{ position: "absolute", inset: 0 }}
              >
                {lyricsMode ? (
                  <div style={{ position: "relative", height: 210 }}>
                    <LyricsPanel
                      track={track}
                      palette={palette}
                      lyrics={lyrics}
                      activeIndex={active}
                      showTranslation={showTranslation}
                      onToggleTranslation={() => setShowTranslation((v) => !v)}
                      onBack={() => setLyricsMode?.(false)}
                      onTogglePlay={() => void runCommand("media_toggle_play")}
                      onSeekTo={seek}
                    />
                    <button
                      type="button"
                      aria-label={locked ? "Buka kunci tarnel" : "Kunci tarnel"}
                      aria-pressed={locked}
                      onMouseDown={(e) => e.preventDefault()}
                      onPointerDown={(e) => e.stopPropagation()}
                      onClick={(e) => {
                        e.stopPropagation();
                        p.onLockedChange?.(!locked);
                      }}
                      style={{
                        position: "absolute",
                        right: 16,
                        bottom: 20,
                        width: 32,
                        height: 32,
                        borderRadius: 999,
                        border: 0,
                        display: "grid",
                        placeItems: "center",
                        cursor: "pointer",
                        background: locked ? "white" : "rgba(255,255,255,0.1)",
                        color: locked ? "black" : "rgba(255,255,255,0.85)",
                      }}
                    >
                      {locked ? <Lock size={15} /> : <LockOpen size={15} />}
                    </button>
                  </div>
                ) : (
                  <ExpandedPlayer
                    track={track}
                    palette={palette}
                    sourceKind={kind}
                    sourceSite={site}
                    runCommand={runCommand}
                    onSeek={seek}
                    onOpenLyrics={() => setLyricsMode?.(true)}
                    onVolumePress={p.onVolumePress}
                    glass={p.glass}
                  />
                )}
              </motion.div>
            </AnimatePresence>
          </div>
        </MorphContent>
      ),
    };
  } else if (!p.isMini) {
    const delay = p.collapsing ? COMPACT_CONTENT_DELAY : undefined;
    const width = (lyricsMode ? 180 : 128) + widthAdjust + (lyricsMode ? extraWidth : 0);
    content = {
      key: "compact",
      node: (
        <MorphContent variant="compact" width={width} height={38 + heightAdjust} delay={delay}>
          {lyricsMode ? (
            <LyricTicker
              track={track}
              palette={palette}
              site={site}
              lyrics={lyrics}
              index={active}
              onNeedWidth={p.onLyricNeedWidth}
              mountDelay={delay}
            />
          ) : (
            <CompactPlayer track={track} palette={palette} site={site} mountDelay={delay} />
          )}
        </MorphContent>
      ),
    };
  }
  return (
    <AnimatePresence initial={false} mode="wait">
      {content && (
        <motion.div key={content.key} style={{ position: "absolute", inset: 0 }} exit={{ opacity: 0, transition: { duration: 0.1 } }}>
          {content.node}
        </motion.div>
      )}
    </AnimatePresence>
  );
}
