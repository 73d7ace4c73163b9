// The seek bar of the players: fill and times written straight to the
// elements (never through component state) whenever what they show changes
// while playing, every frame while dragging, and a drag that seeks on release.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { livePlayback, onPlayback } from "./playback";
import { fillPosition, nextSeekPaintMs, seekDisplay } from "./seekDisplay";
import type { MediaTrack } from "./trackModel";

const PENDING_MS = 500;

export interface SeekBarProps {
  track: MediaTrack;
  getPosition: () => number;
  onSeek: (secs: number) => void;
  layout: "row" | "below"; // times beside the bar, or under it
  barHeight: number;
  dragHeight: number;
  timeSize: number;
  disabled?: boolean;
}

export function SeekBar(p: SeekBarProps) {
  const bar = useRef<HTMLDivElement>(null);
  const fill = useRef<HTMLDivElement>(null);
  const elapsed = useRef<HTMLSpanElement>(null);
  const remaining = useRef<HTMLSpanElement>(null);
  const drag = useRef({ dragging: false, pendingUntil: 0, position: 0, pointer: -1 });
  const [dragging, setDragging] = useState(false);
  const shown = useRef({ fill: "", elapsed: "", remaining: "" });
  const props = useRef(p);
  props.current = p;

  const paint = useCallback(() => {
    const { getPosition } = props.current;
    const track = livePlayback(props.current.track);
    const d = drag.current;
    const pos = d.dragging || performance.now() < d.pendingUntil ? d.position : getPosition();
    const view = seekDisplay(pos, track.durationSecs, track.progress);
    // Whole half pixels of the bar (in percent, so that it follows the bar's
    // own resizing): a write that moves nothing on screen still makes the
    // engine lay out, paint and composite the whole open menu. A dragged
    // fill follows the finger.
    const width = bar.current?.clientWidth ?? 0;
    const fillAt = d.dragging ? view.fill : seekDisplay(fillPosition(pos, track.durationSecs, width), track.durationSecs, track.progress).fill;
    const fillWidth = `${width > 0 ? (Math.round((fillAt / 100) * width * 2) / 2 / width) * 100 : fillAt}%`;
    if (fill.current && shown.current.fill !== fillWidth) fill.current.style.width = shown.current.fill = fillWidth;
    if (elapsed.current && shown.current.elapsed !== view.elapsed) {
      elapsed.current.textContent = shown.current.elapsed = view.elapsed;
    }
    if (remaining.current && shown.current.remaining !== view.remaining) {
      remaining.current.textContent = shown.current.remaining = view.remaining;
    }
  }, []);

  // once on every change the bar shows, and every frame while it moves
  useLayoutEffect(paint, [paint, p.track.isPlaying, p.track.syncedAt, p.track.positionSecs, p.track.durationSecs, p.track.title]);
  useEffect(() => onPlayback(paint), [paint]); // a position that moved without a re-render
  useEffect(() => {
    if (!p.track.isPlaying && !dragging) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let frame = requestAnimationFrame(function loop() {
      paint();
      if (drag.current.dragging) {
        frame = requestAnimationFrame(loop);
        return;
      }
      // playing: the next frame only when the fill or a time will have changed
      const width = bar.current?.clientWidth ?? 0;
      const wait = nextSeekPaintMs(props.current.getPosition(), livePlayback(props.current.track).durationSecs, width);
      timer = setTimeout(() => (frame = requestAnimationFrame(loop)), wait);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== null) clearTimeout(timer);
    };
  }, [paint, p.track.isPlaying, dragging]);

  const positionAt = (clientX: number): number | null => {
    const el = bar.current;
    const duration = props.current.track.durationSecs;
    if (!el || !(duration > 0)) return null;
    const r = el.getBoundingClientRect();
    if (!(r.width > 0)) return null;
    return Math.min(1, Math.max(0, (clientX - r.left) / r.width)) * duration;
  };

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    const pos = positionAt(e.clientX);
    if (pos === null || p.disabled) return;
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { dragging: true, pendingUntil: 0, position: pos, pointer: e.pointerId };
    setDragging(true);
    paint();
  };
  const onPointerMove = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!drag.current.dragging || e.pointerId !== drag.current.pointer) return;
    const pos = positionAt(e.clientX);
    if (pos !== null) drag.current.position = pos;
    paint();
  };
  const onPointerUp = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!drag.current.dragging || e.pointerId !== drag.current.pointer) return;
    const pos = positionAt(e.clientX) ?? drag.current.position;
    drag.current = { dragging: false, pendingUntil: performance.now() + PENDING_MS, position: pos, pointer: -1 };
    setDragging(false);
    paint();
    props.current.onSeek(pos);
  };
  const onPointerCancel = () => {
    drag.current = { ...drag.current, dragging: false, pendingUntil: 0, pointer: -1 };
    setDragging(false);
    paint();
  };

  const h = dragging ? p.dragHeight : p.barHeight;
  const timeStyle = {
    fontSize: p.timeSize,
    fontVariantNumeric: "tabular-nums" as const,
    color: dragging ? "white" : "rgba(255, 255, 255, 0.55)",
    transition: "color 0.2s",
  };
  const track = (
    <div
      ref={bar}
      role="slider"
      aria-label="Posisi"
      aria-valuemin={0}
      aria-valuemax={Math.round(p.track.durationSecs)}
      data-no-swipe=""
      data-seek-bar=""
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onClick={(e) => e.stopPropagation()}
      style={{ flex: 1, padding: "6px 0", cursor: "pointer", touchAction: "none" }}
    >
      <div
        style={{
          height: h,
          borderRadius: 999,
          background: "rgba(255, 255, 255, 0.19)",
          overflow: "hidden",
          transition: "height 0.15s",
        }}
      >
        <div
          ref={fill}
          style={{ height: "100%", width: "0%", background: "white", borderRadius: 999, boxShadow: "0 0 9px white" }}
        />
      </div>
    </div>
  );
  const first = <span ref={elapsed} style={timeStyle}>0:00</span>;
  const last = <span ref={remaining} style={timeStyle}>--:--</span>;
  if (p.layout === "row") {
    return (
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        {first}
        {track}
        {last}
      </div>
    );
  }
  return (
    <div>
      {track}
      <div style={{ display: "flex", justifyContent: "space-between" }}>
        {first}
        {last}
      </div>
    </div>
  );
}
