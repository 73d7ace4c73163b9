// The expanded player: art, title with the live spectrum, artist link, the
// seek bar and the controls (skip for music, ±10 s for video).
import { useRef } from "react";
import { motion } from "framer-motion";
import { MicVocal, Pause, Play, Volume2 } from "lucide-react";
import { openUrl } from "../bridge";
import { AlbumArtFlip } from "./AlbumArtFlip";
import { artistLink } from "./artistLink";
import { IconButton, SeekJumpButton, SkipButton } from "./buttons";
import { MarqueeText } from "./MarqueeText";
import type { MediaSite } from "./mediaSource";
import { SeekBar } from "./SeekBar";
import { jumpTarget, type JumpRecord } from "./seekDisplay";
import { SpectrumBars } from "./SpectrumBars";
import { UNKNOWN_ARTIST, type MediaTrack } from "./trackModel";
import { useOptimisticPlay } from "./useOptimisticPlay";
import { usePlaybackPosition } from "./usePlaybackPosition";

export type MediaCommand = "media_toggle_play" | "media_next" | "media_previous";

export interface ExpandedPlayerProps {
  track: MediaTrack;
  palette: readonly string[];
  sourceKind: "music" | "video";
  sourceSite: MediaSite;
  runCommand: (name: MediaCommand) => Promise<boolean>; // false when it failed
  onSeek: (secs: number) => void;
  onOpenLyrics: () => void;
  onVolumePress?: () => void;
  glass?: boolean;
}

export const ART_SPRING = { type: "spring", stiffness: 420, damping: 26, mass: 0.7 } as const;

// The seek to a jump target, remembered so quick presses add up.
export function useJump(getPosition: () => number, duration: number, onSeek: (s: number) => void) {
  const last = useRef<JumpRecord | null>(null);
  return (delta: number) => {
    if (!(duration > 0)) return;
    const now = Date.now();
    const target = jumpTarget(last.current, getPosition(), delta, duration, now);
    last.current = { at: now, target };
    onSeek(target);
  };
}

export function ExpandedPlayer(p: ExpandedPlayerProps) {
  const { getPosition } = usePlaybackPosition(p.track);
  const [playing, setGuess] = useOptimisticPlay(p.track.isPlaying);
  const jump = useJump(getPosition, p.track.durationSecs, p.onSeek);
  const video = p.sourceKind === "video";
  const link = artistLink(p.sourceSite, p.track.artist);
  const openArtist = () => {
    if (!link) return;
    openUrl(link).catch((err) =>
      console.error(p.sourceSite === "youtube" ? "Gagal membuka channel YouTube:" : "Gagal membuka artis di Spotify:", err),
    );
  };
  return (
    <div
      data-expanded-player=""
      style={{
        height: 188,
        padding: "19px 22px 17px",
        background: p.glass ? "transparent" : "black",
        display: "flex",
        flexDirection: "column",
        justifyContent: "space-between",
      }}
    >
      <div style={{ display: "flex", gap: 12, alignItems: "center" }}>
        <motion.div
          style={{ position: "relative", width: 58, height: 58, borderRadius: 12, overflow: "hidden", flex: "none", background: "rgba(255,255,255,0.08)" }}
          animate={{ scale: p.track.isPlaying ? 1 : 0.86 }}
          transition={ART_SPRING}
        >
          <AlbumArtFlip track={p.track} site={p.sourceSite} alt="Album artwork" placeholderSize={p.sourceSite === "netflix" ? 40 : 25} />
          <motion.div
            style={{ position: "absolute", inset: 0, background: "black", pointerEvents: "none" }}
            animate={{ opacity: p.track.isPlaying ? 0 : 0.45 }}
            transition={{ duration: 0.26 }}
          />
        </motion.div>
        <div style={{ minWidth: 0, flex: 1 }}>
          <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
            <MarqueeText text={p.track.title || "Memutar Musik..."} className="player-title" />
            <SpectrumBars playing={p.track.isPlaying} palette={p.palette} extraClass="expanded-spectrum" />
          </div>
          <a
            role="link"
            data-no-swipe=""
            onClick={(e) => {
              e.stopPropagation();
              openArtist();
            }}
            style={{ fontSize: 12, color: "rgba(255,255,255,0.6)", cursor: link ? "pointer" : "default", display: "block", overflow: "hidden", whiteSpace: "nowrap", textOverflow: "ellipsis" }}
          >
            {p.track.artist || UNKNOWN_ARTIST}
          </a>
        </div>
      </div>
      <SeekBar track={p.track} getPosition={getPosition} onSeek={p.onSeek} layout="row" barHeight={6} dragHeight={10} timeSize={11} />
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        {video ? (
          <IconButton label="Lirik tidak tersedia" onPress={() => {}} disabled noSwipe>
            <span style={{ position: "relative", display: "grid" }}>
              <MicVocal size={18} />
              <span style={{ position: "absolute", left: -2, right: -2, top: "50%", height: 1.5, background: "currentColor", transform: "rotate(-45deg)" }} />
            </span>
          </IconButton>
        ) : (
          <IconButton label="Lirik" onPress={p.onOpenLyrics}>
            <MicVocal size={18} />
          </IconButton>
        )}
        <div style={{ display: "flex", alignItems: "center", gap: 34 }}>
          {video ? (
            <SeekJumpButton direction="back" seconds={10} label="Mundur 10 detik" onPress={() => jump(-10)} />
          ) : (
            <SkipButton direction="prev" label="Previous track" onPress={() => void p.runCommand("media_previous")} />
          )}
          <IconButton
            label={playing ? "Pause" : "Play"}
            size={36}
            onPress={() => {
              setGuess(!playing);
              void p.runCommand("media_toggle_play").then((ok) => ok || setGuess(null));
            }}
          >
            {playing ? <Pause size={26} fill="currentColor" /> : <Play size={26} fill="currentColor" />}
          </IconButton>
          {video ? (
            <SeekJumpButton direction="forward" seconds={10} label="Maju 10 detik" onPress={() => jump(10)} />
          ) : (
            <SkipButton direction="next" label="Next track" onPress={() => void p.runCommand("media_next")} />
          )}
        </div>
        <IconButton label="Volume" onPress={() => p.onVolumePress?.()}>
          <Volume2 size={18} />
        </IconButton>
      </div>
    </div>
  );
}
