// The quick menu's media card: art, title, artist, the controls and a
// seek bar; dimmed and inert without media.
import { motion } from "framer-motion";
import { Pause, Play } from "lucide-react";
import { playSound } from "../shared";
import { useI18n } from "../settings";
import { AlbumArtFlip } from "./AlbumArtFlip";
import { ART_SPRING, useJump } from "./ExpandedPlayer";
import { IconButton, SeekJumpButton, SkipButton } from "./buttons";
import { MarqueeText } from "./MarqueeText";
import { useMediaCommands, useSeekCommand } from "./MediaPlayer";
import { useMediaSource } from "./mediaSource";
import { SeekBar } from "./SeekBar";
import { UNKNOWN_ARTIST, type MediaTrack } from "./trackModel";
import { useOptimisticPlay } from "./useOptimisticPlay";
import { usePlaybackPosition } from "./usePlaybackPosition";
import { isMediaPresent } from "../shared";

export interface MenuMediaCardProps {
  track: MediaTrack;
  onTogglePlay: () => void;
  onNext?: () => void;
  onSeek: (secs: number) => void;
}

export function MenuMediaCard(p: MenuMediaCardProps) {
  const { t } = useI18n();
  // A label without an entry of its own shows its fallback.
  const label = (key: string, fallback: string) => {
    const v = t(key);
    return v && v !== key ? v : fallback;
  };
  const hasMedia = isMediaPresent(p.track.title);
  const { kind, site } = useMediaSource();
  const { getPosition } = usePlaybackPosition(p.track);
  const [playing, setGuess] = useOptimisticPlay(p.track.isPlaying);
  const runCommand = useMediaCommands(p.onTogglePlay, p.onNext);
  const seek = useSeekCommand(p.onSeek);
  const jump = useJump(getPosition, p.track.durationSecs, seek);
  const video = kind === "video";
  const press = (fn: () => void) => () => {
    playSound("drop");
    fn();
  };
  const inert = { opacity: hasMedia ? 1 : 0.4, pointerEvents: hasMedia ? "auto" : "none" } as const;
  return (
    <div
      data-menu-media-card=""
      style={{
        display: "flex",
        gap: 12,
        height: "100%",
        boxSizing: "border-box",
        borderRadius: 28,
        background: "rgba(5, 5, 6, 0.2)",
        boxShadow: "inset 0 0 0 1px rgba(255,255,255,0.08)",
        padding: 10,
      }}
    >
      <motion.div
        style={{ position: "relative", height: "100%", aspectRatio: "1", flex: "none", borderRadius: 16, overflow: "hidden", background: "rgba(255,255,255,0.08)" }}
        animate={{ scale: p.track.isPlaying || !hasMedia ? 1 : 0.86 }}
        transition={ART_SPRING}
      >
        <AlbumArtFlip track={p.track} site={site} placeholderSize={site === "netflix" ? 40 : 30} alt="Album artwork" />
        <motion.div
          style={{ position: "absolute", inset: 0, background: "black", pointerEvents: "none" }}
          animate={{ opacity: hasMedia && !p.track.isPlaying ? 0.45 : 0 }}
          transition={{ duration: 0.26 }}
        />
      </motion.div>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 4 }}>
        <MarqueeText text={hasMedia ? p.track.title : label("menu.music.none", "Tidak ada musik")} />
        <div style={{ fontSize: 11, color: "rgba(255,255,255,0.55)", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
          {hasMedia ? p.track.artist || UNKNOWN_ARTIST : label("menu.music.noneHint", "Putar lagu untuk mulai")}
        </div>
        <div style={{ display: "flex", alignItems: "center", justifyContent: "center", gap: 26, ...inert }}>
          {video ? (
            <SeekJumpButton direction="back" seconds={10} label="Mundur 10 detik" onPress={() => jump(-10)} />
          ) : (
            <SkipButton direction="prev" label={label("menu.music.prev", "Sebelumnya")} onPress={press(() => void runCommand("media_previous"))} />
          )}
          <IconButton
            label={playing ? label("menu.music.pause", "Jeda") : label("menu.music.play", "Putar")}
            onPress={press(() => {
              setGuess(!playing);
              void runCommand("media_toggle_play").then((ok) => ok || setGuess(null));
            })}
          >
            {playing ? <Pause size={22} fill="currentColor" /> : <Play size={22} fill="currentColor" />}
          </IconButton>
          {video ? (
            <SeekJumpButton direction="forward" seconds={10} label="Maju 10 detik" onPress={() => jump(10)} />
          ) : (
            <SkipButton direction="next" label={label("menu.music.next", "Berikutnya")} onPress={press(() => void runCommand("media_next"))} />
          )}
        </div>
        <div style={inert}>
          <SeekBar track={p.track} getPosition={getPosition} onSeek={seek} layout="below" barHeight={5} dragHeight={8} timeSize={10.5} disabled={!hasMedia} />
        </div>
      </div>
    </div>
  );
}
