// The transport buttons of the players: skip (triangles that slide through
// on each press), jump ±10 s (an arrow that turns), and the round icon
// button of the lyrics header. None takes the focus or passes its click on.
import { useState, type ReactNode } from "react";
import { motion, useMotionValue, useSpring, useTransform } from "framer-motion";
import { RotateCw } from "lucide-react";

const swallow = {
  onMouseDown: (e: React.MouseEvent) => e.preventDefault(),
  onPointerDown: (e: React.PointerEvent) => e.stopPropagation(),
};

// Scale 0.86 while pressed and a halo that shows and fades out.
function PressFrame({ children, size }: { children: ReactNode; size: { w: number; h: number } }) {
  const [pressed, setPressed] = useState(false);
  return (
    <motion.span
      style={{ position: "relative", display: "grid", placeItems: "center", width: size.w, height: size.h }}
      animate={{ scale: pressed ? 0.86 : 1 }}
      transition={{ type: "spring", stiffness: 520, damping: 28 }}
      onPointerDown={() => setPressed(true)}
      onPointerUp={() => setPressed(false)}
      onPointerLeave={() => setPressed(false)}
    >
      <motion.span
        aria-hidden="true"
        style={{ position: "absolute", inset: -7, borderRadius: 999, background: "rgba(255, 255, 255, 0.16)" }}
        initial={false}
        animate={pressed ? { opacity: 1, scale: 1 } : { opacity: 0, scale: 0.7 }}
        transition={pressed ? { duration: 0.1 } : { duration: 0.22 }}
      />
      {children}
    </motion.span>
  );
}

const buttonReset = {
  background: "none",
  border: 0,
  padding: 0,
  color: "inherit",
  cursor: "pointer",
  display: "grid",
  placeItems: "center",
} as const;

export function SkipButton({ direction, label, onPress }: { direction: "prev" | "next"; label: string; onPress: () => void }) {
  const count = useMotionValue(0);
  const s = useSpring(count, { stiffness: 330, damping: 21, mass: 0.75 });
  const frac = useTransform(s, (v) => v - Math.floor(v));
  const x0 = useTransform(frac, (f) => (f - 1) * 20);
  const x1 = useTransform(frac, (f) => f * 20);
  const x2 = useTransform(frac, (f) => (f + 1) * 20);
  const o0 = useTransform(frac, (f) => Math.min(1, 1.25 * f));
  const o2 = useTransform(frac, (f) => 1 - 1.25 * f);
  const tri = "M0 4 L14 16 L0 28 Z";
  return (
    <button
      type="button"
      aria-label={label}
      data-skip={direction}
      style={buttonReset}
      {...swallow}
      onClick={(e) => {
        e.stopPropagation();
        count.set(count.get() + 1);
        onPress();
      }}
    >
      <PressFrame size={{ w: 32, h: 28 }}>
        <svg viewBox="0 0 48 32" width={32} height={28} style={{ transform: direction === "prev" ? "scaleX(-1)" : undefined, overflow: "hidden" }}>
          <motion.path d={tri} fill="currentColor" style={{ x: x0, opacity: o0 }} transform="translate(10 0)" />
          <motion.path d={tri} fill="currentColor" style={{ x: x1 }} transform="translate(10 0)" />
          <motion.path d={tri} fill="currentColor" style={{ x: x2, opacity: o2 }} transform="translate(10 0)" />
        </svg>
      </PressFrame>
    </button>
  );
}

export function SeekJumpButton(p: { direction: "back" | "forward"; seconds: number; label: string; onPress: () => void }) {
  const turns = useMotionValue(0);
  const rotate = useSpring(turns, { stiffness: 150, damping: 19, mass: 0.9 });
  const signed = useTransform(rotate, (r) => (p.direction === "back" ? -r : r));
  return (
    <button
      type="button"
      aria-label={p.label}
      style={buttonReset}
      {...swallow}
      onClick={(e) => {
        e.stopPropagation();
        turns.set(turns.get() + 360);
        p.onPress();
      }}
    >
      <PressFrame size={{ w: 30, h: 30 }}>
        <motion.span style={{ rotate: signed, display: "grid", transform: p.direction === "back" ? "scaleX(-1)" : undefined }}>
          <RotateCw size={30} strokeWidth={1.6} style={{ transform: p.direction === "back" ? "scaleX(-1)" : undefined }} />
        </motion.span>
        <span style={{ position: "absolute", fontSize: 10.5, fontWeight: 700 }}>{p.seconds}</span>
      </PressFrame>
    </button>
  );
}

export function RoundIconButton(p: { label: string; active?: boolean; onClick: () => void; children: ReactNode }) {
  const [hover, setHover] = useState(false);
  return (
    <motion.button
      type="button"
      aria-label={p.label}
      aria-pressed={p.active}
      whileTap={{ scale: 0.9 }}
      {...swallow}
      onClick={(e) => {
        e.stopPropagation();
        p.onClick();
      }}
      onHoverStart={() => setHover(true)}
      onHoverEnd={() => setHover(false)}
      style={{
        ...buttonReset,
        width: 32,
        height: 32,
        borderRadius: 999,
        background: p.active ? "white" : hover ? "rgba(255, 255, 255, 0.2)" : "rgba(255, 255, 255, 0.1)",
        color: p.active ? "black" : "rgba(255, 255, 255, 0.85)",
      }}
    >
      {p.children}
    </motion.button>
  );
}

// The play/pause button face and the rest of the plain icon buttons.
export function IconButton(p: { label: string; onPress: () => void; children: ReactNode; disabled?: boolean; noSwipe?: boolean; size?: number }) {
  return (
    <button
      type="button"
      aria-label={p.label}
      disabled={p.disabled}
      data-no-swipe={p.noSwipe ? "" : undefined}
      style={{ ...buttonReset, width: p.size ?? 32, height: p.size ?? 32, opacity: p.disabled ? 0.4 : 1 }}
      {...swallow}
      onClick={(e) => {
        e.stopPropagation();
        if (!p.disabled) p.onPress();
      }}
    >
      <PressFrame size={{ w: p.size ?? 32, h: p.size ?? 32 }}>{p.children}</PressFrame>
    </button>
  );
}
