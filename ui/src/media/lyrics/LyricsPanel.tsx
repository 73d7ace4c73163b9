// The lyrics view of the expanded player: a header with the track and its
// buttons, and the lines, which scroll so the playing one sits at 40 % of
// the height, with the others smaller, dimmer and blurred by distance.
import { useLayoutEffect, useRef, useState } from "react";
import { motion } from "framer-motion";
import { EighthNotes, Languages, Pause, Play } from "lucide-react";
import { RoundIconButton } from "../buttons";
import { MarqueeText } from "../MarqueeText";
import type { MediaTrack } from "../trackModel";
import { UNKNOWN_ARTIST } from "../trackModel";
import type { LyricsState } from "./state";

export interface LyricsPanelProps {
  track: MediaTrack;
  palette: readonly string[];
  lyrics: LyricsState;
  activeIndex: number;
  showTranslation: boolean;
  onToggleTranslation: () => void;
  onBack: () => void;
  onTogglePlay: () => void;
  onSeekTo: (secs: number) => void;
}

// A colour with an alpha byte, whatever its notation.
export function withAlpha(color: string, alphaHex: string): string {
  const a = parseInt(alphaHex, 16) / 255;
  if (/^#[0-9a-f]{6}$/i.test(color)) return color + alphaHex;
  const m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/i.exec(color);
  return m ? `rgba(${m[1]}, ${m[2]}, ${m[3]}, ${a.toFixed(3)})` : color;
}

export interface LineLook {
  scale: number;
  opacity: number;
  blur: number;
}

export function lineLook(i: number, active: number): LineLook {
  if (active < 0) return { scale: 0.8, opacity: i === 0 ? 0.6 : 0.3, blur: 0 };
  if (i === active) return { scale: 1, opacity: 1, blur: 0 };
  const d = Math.abs(i - active);
  return { scale: 0.8, opacity: Math.max(0.16, 0.5 - 0.1 * d), blur: d > 6 ? 0 : Math.min(0.5 + 0.6 * d, 3) };
}

const LINE_SPRING = { type: "spring", stiffness: 210, damping: 26, mass: 0.8 } as const;
const COLUMN_SPRING = { type: "spring", stiffness: 140, damping: 22, mass: 0.9 } as const;

export function LyricsPanel(p: LyricsPanelProps) {
  const ready = p.lyrics.status === "ready";
  const area = useRef<HTMLDivElement>(null);
  const lineRefs = useRef<(HTMLDivElement | null)[]>([]);
  const [offset, setOffset] = useState(0);
  const [areaH, setAreaH] = useState(0);
  const showTr = p.showTranslation && !!p.lyrics.translated;

  useLayoutEffect(() => {
    const el = area.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setAreaH(el.clientHeight));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useLayoutEffect(() => {
    const line = lineRefs.current[Math.max(0, p.activeIndex)];
    const h = area.current?.clientHeight ?? 0;
    if (!line) return;
    setOffset(h * 0.4 - (line.offsetTop + line.offsetHeight / 2));
  }, [p.activeIndex, showTr, p.lyrics.lines, areaH]);

  const c1 = p.palette[0] ?? "#9da3ad";
  const c2 = p.palette[1] ?? c1;
  const fade = "linear-gradient(to bottom, transparent 0%, black 22%, black 76%, transparent 100%)";
  return (
    <div
      data-lyrics-panel=""
      style={{
        position: "relative",
        height: 210,
        background:
          `radial-gradient(circle at 15% 0%, ${withAlpha(c1, "30")}, transparent 50%), ` +
          `radial-gradient(circle at 100% 100%, ${withAlpha(c2, "22")}, transparent 48%), black`,
        overflow: "hidden",
      }}
    >
      <div style={{ position: "absolute", top: 16, left: 20, right: 20, display: "flex", alignItems: "center", gap: 10 }}>
        <div style={{ width: 38, height: 38, borderRadius: 9, overflow: "hidden", flex: "none", display: "grid", placeItems: "center", background: "rgba(255,255,255,0.08)" }}>
          {p.track.albumArt ? (
            <img src={p.track.albumArt} alt="" style={{ width: "100%", height: "100%", objectFit: "cover" }} />
          ) : (
            <EighthNotes size={18} />
          )}
        </div>
        <div style={{ minWidth: 0, flex: 1 }}>
          <MarqueeText text={p.track.title} className="lyrics-title" />
          <div style={{ fontSize: 11, color: "rgba(255,255,255,0.55)", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
            {p.track.artist || UNKNOWN_ARTIST}
          </div>
        </div>
        {p.lyrics.isForeign && p.lyrics.translated && (
          <RoundIconButton label="Terjemahan" active={p.showTranslation} onClick={p.onToggleTranslation}>
            <Languages size={16} />
          </RoundIconButton>
        )}
        <RoundIconButton label={p.track.isPlaying ? "Pause" : "Play"} onClick={p.onTogglePlay}>
          {p.track.isPlaying ? <Pause size={15} fill="currentColor" /> : <Play size={15} fill="currentColor" />}
        </RoundIconButton>
        <RoundIconButton label="Pemutar musik" onClick={p.onBack}>
          <EighthNotes size={16} />
        </RoundIconButton>
      </div>
      <div
        ref={area}
        data-lyrics-lines=""
        style={{ position: "absolute", top: 62, bottom: 6, left: 0, right: 0, overflow: "hidden", maskImage: fade, WebkitMaskImage: fade }}
      >
        {!ready ? (
          <div style={{ height: "100%", display: "grid", placeItems: "center", fontSize: 14, color: "rgba(255,255,255,0.6)" }}>
            {p.lyrics.status === "loading" ? "Memuat lirik…" : p.lyrics.status === "none" ? "Lirik tidak tersedia" : "Tidak ada lagu"}
          </div>
        ) : (
          <motion.div initial={false} animate={{ y: offset }} transition={COLUMN_SPRING} style={{ padding: "0 24px" }}>
            {p.lyrics.lines.map((line, i) => {
              const look = lineLook(i, p.activeIndex);
              return (
                <motion.div
                  key={i}
                  ref={(el) => {
                    lineRefs.current[i] = el;
                  }}
                  data-lyric-line={i}
                  data-active={i === p.activeIndex ? "" : undefined}
                  initial={false}
                  animate={{ scale: look.scale, opacity: look.opacity, filter: `blur(${look.blur}px)` }}
                  transition={LINE_SPRING}
                  style={{ transformOrigin: "0% 50%", padding: "5px 0", cursor: "pointer" }}
                  onClick={(e) => {
                    e.stopPropagation();
                    p.onSeekTo(line.time);
                  }}
                >
                  <div style={{ fontSize: 21, fontWeight: 700, lineHeight: 1.25 }}>{line.text || "♪"}</div>
                  {showTr && (
                    <div data-translation="" style={{ fontSize: 13.5, fontWeight: 600, color: "rgba(255,255,255,0.6)", marginTop: 2 }}>
                      {p.lyrics.translated![i]}
                    </div>
                  )}
                </motion.div>
              );
            })}
            <div style={{ height: 110 }} />
          </motion.div>
        )}
      </div>
    </div>
  );
}
