import { motion } from "framer-motion";
import { Pause, Play, X } from "lucide-react";
import type { ReactNode } from "react";
import { FlipTime } from "./FlipTime";
import { TIMER_FONT, TIMER_ORANGE, TIMER_TRACK, formatCompactTimer, type TimerState } from "./format";
import { FADE, pop } from "./presets";
import { TimerRing } from "./TimerRing";

const OPACITY = { duration: 0.25 };

/** The compact pill: ring and time. */
export function CompactTimer({ clock }: { clock: TimerState }) {
  return (
    <motion.div
      data-timer-view="compact"
      {...pop(0.85, 0.02)}
      style={{ height: "100%", display: "flex", alignItems: "center", justifyContent: "space-between", padding: "0 12px 0 9px" }}
    >
      <motion.div
        animate={{ opacity: clock.running ? 1 : 0.65 }}
        transition={OPACITY}
        style={{ height: "100%", width: "100%", display: "flex", alignItems: "center", justifyContent: "space-between" }}
      >
        <div style={{ height: "56%" }}>
          <TimerRing clock={clock} />
        </div>
        <span
          style={{
            fontSize: 18,
            fontWeight: 400,
            lineHeight: 1,
            letterSpacing: "-0.01em",
            fontVariantNumeric: "tabular-nums",
            color: TIMER_ORANGE,
            fontFamily: TIMER_FONT,
          }}
        >
          {formatCompactTimer(clock.remaining)}
        </span>
      </motion.div>
    </motion.div>
  );
}

/** The secondary bubble: the ring alone. */
export function MiniTimer({ clock }: { clock: TimerState }) {
  return (
    <motion.div
      data-timer-view="mini"
      animate={{ opacity: clock.running ? 1 : 0.6 }}
      transition={OPACITY}
      style={{ height: "100%", width: "100%", display: "grid", placeItems: "center" }}
    >
      <div style={{ height: "60%" }}>
        <TimerRing clock={clock} />
      </div>
    </motion.div>
  );
}

export function TimerButton({
  label,
  bg,
  onClick,
  children,
}: {
  label: string;
  bg: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <motion.button
      type="button"
      aria-label={label}
      data-tip={label}
      whileTap={{ scale: 0.9 }}
      transition={{ type: "spring", stiffness: 500, damping: 28 }}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      style={{
        width: 48,
        height: 48,
        borderRadius: 24,
        border: "none",
        padding: 0,
        background: bg,
        display: "grid",
        placeItems: "center",
        cursor: "pointer",
      }}
    >
      {children}
    </motion.button>
  );
}

/** The expanded timer mode: pause and stop, and the time in flipping digits. */
export function ExpandedTimer({ clock, onPause, onStop }: { clock: TimerState; onPause: () => void; onStop: () => void }) {
  const big = clock.remaining < 3600;
  return (
    <div
      data-timer-view="expanded"
      style={{ height: "100%", display: "flex", alignItems: "center", gap: 12, padding: "0 28px 0 16px" }}
    >
      <motion.div {...pop(0.7, 0.05)} style={{ display: "flex", gap: 10, transformOrigin: "left center" }}>
        <TimerButton label={clock.running ? "Jeda timer" : "Lanjutkan timer"} bg={TIMER_TRACK} onClick={onPause}>
          {clock.running ? (
            <Pause size={22} fill={TIMER_ORANGE} strokeWidth={0} />
          ) : (
            <Play size={21} fill={TIMER_ORANGE} strokeWidth={0} />
          )}
        </TimerButton>
        <TimerButton label="Hentikan timer" bg="rgba(255,255,255,.18)" onClick={onStop}>
          <X size={28} color="#fff" strokeWidth={1.9} />
        </TimerButton>
      </motion.div>
      <motion.div {...FADE} style={{ flex: 1, minWidth: 0 }}>
        <motion.div
          animate={{ opacity: clock.running ? 1 : 0.7 }}
          transition={OPACITY}
          style={{
            display: "flex",
            alignItems: "baseline",
            justifyContent: "flex-end",
            gap: 10,
            color: TIMER_ORANGE,
            fontFamily: TIMER_FONT,
          }}
        >
          <span style={{ fontSize: 14, fontWeight: 550, letterSpacing: ".01em" }}>Timer</span>
          <FlipTime
            seconds={clock.remaining}
            style={{ fontSize: big ? 42 : 30, fontWeight: 100, lineHeight: 1, letterSpacing: "-0.015em" }}
          />
        </motion.div>
      </motion.div>
    </div>
  );
}
