// The glyphs drawn in the sliders' icon areas.
import { motion } from "framer-motion";
import { useId } from "react";

export function BrightnessGlyph({ level, size = 22 }: { level: number; size?: number }) {
  const f = Math.min(1, Math.max(0, level / 100));
  const outer = 7.2 + 1 + 2.8 * f;
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.2} strokeLinecap="round">
      <circle cx={12} cy={12} r={4} fill="currentColor" stroke="none" />
      <g opacity={0.5 + 0.5 * f}>
        {Array.from({ length: 8 }, (_, i) => {
          const a = (i * Math.PI) / 4;
          return (
            <line key={i} x1={12 + 7.2 * Math.cos(a)} y1={12 + 7.2 * Math.sin(a)} x2={12 + outer * Math.cos(a)} y2={12 + outer * Math.sin(a)} />
          );
        })}
      </g>
    </svg>
  );
}

const ARCS = ["M15.5 9.5a3.5 3.5 0 0 1 0 5", "M18 7a7 7 0 0 1 0 10", "M20.5 4.5a10.5 10.5 0 0 1 0 15"];
const SPEAKER = "M3.5 9.2h3.2L11 5.3v13.4l-4.3-3.9H3.5z";

export function arcsShown(level: number): number {
  if (level <= 0) return 0;
  if (level <= 33) return 1;
  if (level <= 66) return 2;
  return 3;
}

export function VolumeGlyph({ level, size = 22 }: { level: number; size?: number }) {
  const mask = `tarnel-vol-mask-${useId().replace(/:/g, "")}`;
  const shown = arcsShown(level);
  const off = level <= 0;
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" data-arcs={shown}>
      <defs>
        <mask id={mask}>
          <rect width={24} height={24} fill="#fff" />
          <motion.line x1={3} y1={3} x2={21} y2={21} stroke="#000" strokeWidth={5} initial={false} animate={{ pathLength: off ? 1 : 0 }} transition={{ duration: 0.2 }} />
        </mask>
      </defs>
      <g mask={`url(#${mask})`}>
        <path d={SPEAKER} fill="currentColor" strokeLinejoin="round" />
        {ARCS.map((d, i) => (
          <motion.path
            key={d}
            d={d}
            initial={false}
            animate={{ opacity: i < shown ? 1 : 0, pathLength: i < shown ? 1 : 0.3 }}
            transition={{ duration: 0.16 }}
          />
        ))}
      </g>
      <motion.line x1={3} y1={3} x2={21} y2={21} initial={false} animate={{ pathLength: off ? 1 : 0, opacity: off ? 1 : 0 }} transition={{ duration: 0.2 }} />
    </svg>
  );
}
