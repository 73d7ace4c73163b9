// The compact lyric line: the line that plays (or the loading text, or the
// title), measured so the shape can grow to fit it.
import { useLayoutEffect, useRef } from "react";
import { AnimatePresence, motion } from "framer-motion";
import type { LyricsState } from "./lyrics/state";
import { MarqueeText } from "./MarqueeText";
import type { MediaSite } from "./mediaSource";
import type { MediaTrack } from "./trackModel";

export const TICKER_PADDING = 116;
export const TICKER_MAX_UNREADY = 300;

export function tickerText(track: MediaTrack, lyrics: LyricsState, index: number): string {
  if (lyrics.status === "ready") return (index >= 0 && lyrics.lines[index]?.text) || "♪";
  if (lyrics.status === "loading") return "Memuat lirik…";
  return track.title;
}

export function neededTickerWidth(textWidth: number, ready: boolean): number {
  if (!(textWidth > 0)) return 0;
  const w = Math.ceil(textWidth) + TICKER_PADDING;
  return ready ? w : Math.min(w, TICKER_MAX_UNREADY);
}

export interface LyricTickerProps {
  track: MediaTrack;
  palette: readonly string[];
  site: MediaSite;
  lyrics: LyricsState;
  index: number;
  onNeedWidth?: (w: number) => void;
  mountDelay?: number;
}

export function LyricTicker(p: LyricTickerProps) {
  const text = tickerText(p.track, p.lyrics, p.index);
  const ready = p.lyrics.status === "ready";
  const probe = useRef<HTMLSpanElement>(null);
  const report = useRef(p.onNeedWidth);
  report.current = p.onNeedWidth;
  useLayoutEffect(() => {
    const w = probe.current?.getBoundingClientRect().width ?? 0;
    report.current?.(neededTickerWidth(w, ready));
  }, [text, ready]);
  const fade = "linear-gradient(to right, transparent 0%, black 8%, black 92%, transparent 100%)";
  return (
    <div data-lyric-ticker="" style={{ position: "relative", height: "100%", display: "flex", alignItems: "center", padding: "0 14px", fontSize: 13, fontWeight: 600 }}>
      <span ref={probe} aria-hidden="true" style={{ position: "absolute", visibility: "hidden", whiteSpace: "nowrap", fontSize: 13, fontWeight: 600 }}>
        {text}
      </span>
      {ready ? (
        <div style={{ position: "relative", flex: 1, height: "100%", overflow: "hidden", maskImage: fade, WebkitMaskImage: fade }}>
          <AnimatePresence initial={false}>
            <motion.div
              key={`${p.index}\u0001${text}`}
              style={{ position: "absolute", inset: 0, display: "flex", alignItems: "center", justifyContent: "center", whiteSpace: "nowrap" }}
              initial={{ y: 10, opacity: 0, filter: "blur(6px)" }}
              animate={{ y: 0, opacity: 1, filter: "blur(0px)", transition: { duration: 0.3 } }}
              exit={{ y: -10, opacity: 0, transition: { duration: 0.18 } }}
            >
              {text}
            </motion.div>
          </AnimatePresence>
        </div>
      ) : (
        <div style={{ flex: 1, minWidth: 0 }}>
          <MarqueeText text={text} center className="lyric-ticker-text" />
        </div>
      )}
    </div>
  );
}
