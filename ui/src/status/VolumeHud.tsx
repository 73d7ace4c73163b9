// The volume notice: a back button with the speaker and a bar of 20 pills.
// It closes itself 1.5 s after the last change unless the pointer is on it.
import { motion } from "framer-motion";
import { useCallback, useEffect, useRef, useState, type PointerEvent, type SyntheticEvent } from "react";
import { clampLevel } from "./types";

export const VOLUME_HUD_CLOSE_MS = 1500;
export const VOLUME_HUD_STEP = 5;
const SEGMENTS = 20;

export interface VolumeHudProps {
  volume: { level: number; muted: boolean };
  onChange(level: number): void;
  onClose(): void;
}

export function litSegments(level: number): number {
  return Math.round((level / 100) * SEGMENTS);
}

function HudSpeaker({ level }: { level: number }) {
  const silent = level <= 0;
  const arcs = silent ? 0 : level < 34 ? 1 : level < 67 ? 2 : 3;
  const paths = ["M14.5 9.5a3.5 3.5 0 0 1 0 5", "M17 7a7 7 0 0 1 0 10", "M19.5 4.5a10.5 10.5 0 0 1 0 15"];
  return (
    <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" data-arcs={arcs}>
      <motion.g initial={false} animate={{ x: silent ? 5 : 0 }} transition={{ duration: 0.22 }}>
        <path d="M3 9.2h3.2L10.5 5.3v13.4l-4.3-3.9H3z" fill="currentColor" strokeLinejoin="round" />
        <motion.line x1={3} y1={4} x2={15} y2={20} initial={false} animate={{ pathLength: silent ? 1 : 0, opacity: silent ? 1 : 0 }} transition={{ duration: 0.22 }} />
      </motion.g>
      {paths.map((d, i) => (
        <motion.path key={d} d={d} initial={false} animate={{ opacity: i < arcs ? 1 : 0 }} transition={{ duration: 0.16 }} />
      ))}
    </svg>
  );
}

export function VolumeHud({ volume, onChange, onClose }: VolumeHudProps) {
  const c = volume.muted ? 0 : volume.level;
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  const latestChange = useRef(onChange);
  latestChange.current = onChange;
  const cNow = useRef(c);
  cNow.current = c;
  const [hover, setHover] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [dragEnds, setDragEnds] = useState(0);
  const bar = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (hover || dragging) return;
    const id = setTimeout(() => latestClose.current(), VOLUME_HUD_CLOSE_MS);
    return () => clearTimeout(id);
  }, [c, hover, dragging, dragEnds]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const cur = cNow.current;
      if (e.key === "Escape") {
        e.stopPropagation();
        latestClose.current();
      } else if (e.key === "ArrowUp" || e.key === "ArrowRight") {
        e.preventDefault();
        latestChange.current(clampLevel(cur + VOLUME_HUD_STEP));
      } else if (e.key === "ArrowDown" || e.key === "ArrowLeft") {
        e.preventDefault();
        latestChange.current(clampLevel(cur - VOLUME_HUD_STEP));
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const levelAt = useCallback((x: number) => {
    const r = bar.current?.getBoundingClientRect();
    if (!r || r.width === 0) return null;
    return clampLevel(((x - r.left) / r.width) * 100);
  }, []);

  const onBarDown = (e: PointerEvent<HTMLDivElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setDragging(true);
    const l = levelAt(e.clientX);
    if (l !== null) onChange(l);
  };
  const onBarMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    const l = levelAt(e.clientX);
    if (l !== null) onChange(l);
  };
  const onBarEnd = (e: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    setDragging(false);
    setDragEnds((n) => n + 1);
  };

  const stop = (e: SyntheticEvent) => e.stopPropagation();
  const lit = litSegments(c);
  return (
    <div
      data-vol-hud
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
      onPointerDown={stop}
      onPointerUp={stop}
      onClick={stop}
      onContextMenu={(e) => e.preventDefault()}
      onWheel={(e) => onChange(clampLevel(c + (e.deltaY < 0 ? VOLUME_HUD_STEP : -VOLUME_HUD_STEP)))}
      style={{ display: "flex", alignItems: "center", gap: 16, padding: "0 20px", height: "100%", color: "#fff", boxSizing: "border-box" }}
    >
      <button
        type="button"
        aria-label="Kembali ke menu"
        data-tip="Kembali ke menu"
        onClick={() => onClose()}
        className="hover:bg-white/10"
        style={{ width: 30, height: 30, borderRadius: 15, border: "none", flex: "none", display: "grid", placeItems: "center", color: "rgba(255, 255, 255, 0.85)", background: undefined, cursor: "pointer" }}
      >
        <HudSpeaker level={c} />
      </button>
      <div
        ref={bar}
        role="slider"
        aria-label="Volume"
        aria-orientation="horizontal"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={c}
        onPointerDown={onBarDown}
        onPointerMove={onBarMove}
        onPointerUp={onBarEnd}
        onPointerCancel={onBarEnd}
        style={{ flex: 1, height: 24, display: "flex", alignItems: "center", justifyContent: "space-between", touchAction: "none", cursor: "pointer" }}
      >
        {Array.from({ length: SEGMENTS }, (_, i) => (
          <span
            key={i}
            data-lit={i < lit}
            style={{ width: 5, height: 3, borderRadius: 2, background: i < lit ? "#fff" : "rgba(255, 255, 255, 0.25)", transition: "background 100ms" }}
          />
        ))}
      </div>
    </div>
  );
}
