// The battery drawing shared by the status row and the battery notices: a
// 27 × 13 unit glyph scaled to `width`.
import { motion } from "framer-motion";
import { useId } from "react";
import { batteryBarWidth } from "./types";

export interface BatteryGlyphProps {
  percent: number;
  fill: string;
  track?: string;
  trackOpacity?: number;
  nub?: string;
  nubOpacity?: number;
  inset?: boolean;
  width?: number;
  charging?: boolean;
  bolt?: boolean;
  clipId?: string;
}

const BODY_W = 23;
const INSET_GAP = 1.7;

export function BatteryGlyph({
  percent,
  fill,
  track,
  trackOpacity = 0.3,
  nub,
  nubOpacity = 0.45,
  inset = false,
  width = 27,
  charging = false,
  bolt = false,
  clipId = "tarnel-battery-hud-body",
}: BatteryGlyphProps) {
  // Several glyphs can be on the page: each needs its own clip.
  const clip = `${clipId}-${useId().replace(/:/g, "")}`;
  const gap = inset ? INSET_GAP : 0;
  const barW = batteryBarWidth(percent, BODY_W - 2 * gap, inset ? 4.2 : 5);
  return (
    <svg width={width} height={(width * 13) / 27} viewBox="0 0 27 13" style={{ overflow: "visible", flex: "none" }} data-bar-width={barW}>
      <defs>
        <clipPath id={clip}>
          <rect x={0} y={0} width={BODY_W} height={13} rx={4.4} />
        </clipPath>
      </defs>
      <rect x={24} y={4.2} width={2.2} height={4.6} rx={1.1} fill={nub ?? fill} opacity={nubOpacity} />
      <g clipPath={`url(#${clip})`}>
        <rect x={0} y={0} width={BODY_W} height={13} fill={track ?? fill} opacity={trackOpacity} />
        <motion.rect
          x={gap}
          y={gap}
          height={13 - 2 * gap}
          width={barW}
          rx={inset ? 3 : 4.4}
          fill={fill}
          animate={charging ? { opacity: [0.7, 1, 0.7] } : { opacity: 1 }}
          transition={charging ? { duration: 1.6, repeat: Infinity, ease: "easeInOut" } : { duration: 0.2 }}
        />
        {charging && (
          <motion.rect
            y={0}
            width={8}
            height={13}
            fill="#fff"
            opacity={0.4}
            initial={{ x: -9 }}
            animate={{ x: 24 }}
            transition={{ duration: 1.4, repeat: Infinity, repeatDelay: 0.3, ease: "easeInOut" }}
          />
        )}
      </g>
      {bolt && (
        <motion.path
          d="M12.6 1.8 7.6 7.4h3.6l-1 3.8 5-5.6h-3.6z"
          fill="#fff"
          stroke="#0b0b0c"
          strokeWidth={0.9}
          strokeLinejoin="round"
          style={{ transformOrigin: "11.5px 6.5px" }}
          initial={{ scale: 0.6 }}
          animate={{ scale: 1 }}
          transition={{ type: "spring", stiffness: 500, damping: 24 }}
        />
      )}
    </svg>
  );
}
