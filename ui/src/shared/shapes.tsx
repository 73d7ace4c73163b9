// Small presentational pieces of the tarnel's look: the concave shoulder
// corners, the gooey filter and the morphing content container.
import { createContext, useContext, type ReactNode } from "react";
import { motion, useMotionValue, useTransform, type MotionValue } from "framer-motion";
import { EASE_SOFT_OUT, TARNEL_BLACK, WIDTH_SPRING } from "./sizes";

export function ShoulderCorners({ size, color = TARNEL_BLACK }: { size: number; color?: string }) {
  if (size <= 0) return null;
  const fill = (at: string) =>
    `radial-gradient(circle at ${at}, transparent ${size - 0.6}px, ${color} ${size + 0.4}px)`;
  const piece = { position: "absolute", top: 0, width: size + 1, height: size, pointerEvents: "none" } as const;
  return (
    <>
      <div data-shoulder="left" style={{ ...piece, left: -size, background: fill("0 100%") }} />
      <div data-shoulder="right" style={{ ...piece, right: -size, background: fill("100% 100%") }} />
    </>
  );
}

// Blends the collapsed shape and its bubble into one blob.
export function GooeyFilter() {
  return (
    <svg width="0" height="0" aria-hidden="true" style={{ position: "absolute", width: 0, height: 0 }}>
      <defs>
        <filter id="gooey-effect" x="-50%" y="-50%" width="200%" height="200%" colorInterpolationFilters="sRGB">
          <feGaussianBlur in="SourceGraphic" stdDeviation="6" result="blur" />
          <feColorMatrix in="blur" mode="matrix" values="1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 18 -9" result="goo" />
          <feComposite in="SourceGraphic" in2="goo" operator="over" />
        </filter>
      </defs>
    </svg>
  );
}

export interface MorphRecord {
  fromH: number;
  toH: number;
  done: boolean;
}

export interface MorphContextValue {
  h: MotionValue<number>;
  base: MorphRecord;
}

export const MorphContext = createContext<MorphContextValue | null>(null);

const MORPH_RISE = 28;

// Expanded content starts a little higher and slides into place while the
// shape grows; once the shape is (nearly) there it stays put.
export function morphShift(base: MorphRecord, h: number): number {
  if (base.done) return 0;
  if (h >= base.toH - 0.5) {
    base.done = true;
    return 0;
  }
  const p = Math.min(1, Math.max(0, (h - base.fromH) / Math.max(1, base.toH - base.fromH)));
  return -(1 - p) * MORPH_RISE;
}

export interface MorphContentProps {
  variant: "expanded" | "compact";
  width: number;
  height: number;
  children?: ReactNode;
  delay?: number;
}

export function MorphContent({ variant, width, height, children, delay }: MorphContentProps) {
  const morph = useContext(MorphContext);
  const expanded = variant === "expanded";
  const wait = delay ?? (expanded ? 0 : 0.05);
  const still = useMotionValue(0);
  const y = useTransform(morph?.h ?? still, (h) => (expanded && morph ? morphShift(morph.base, h) : 0));
  return (
    <div
      style={{
        position: "absolute",
        inset: "0 0 auto 0",
        display: "flex",
        justifyContent: "center",
        alignItems: "flex-start",
        pointerEvents: "none",
      }}
    >
      <motion.div
        style={{ y, pointerEvents: "auto", transformOrigin: expanded ? "50% 19px" : "50% 50%" }}
        initial={{ opacity: 0, scale: expanded ? 1 : 0.78, filter: `blur(${expanded ? 8 : 12}px)`, width, height }}
        animate={{ opacity: 1, scale: 1, filter: "blur(0px)", width, height, transitionEnd: { filter: "none" } }}
        exit={{
          opacity: 0,
          scale: expanded ? 0.85 : 0.8,
          filter: "blur(10px)",
          transition: { duration: 0.1, ease: [0.4, 0, 1, 1] },
        }}
        transition={{
          opacity: { duration: expanded ? 0.14 : 0.2, ease: "easeOut", delay: wait },
          scale: expanded
            ? { duration: 0 }
            : { type: "spring", stiffness: 320, damping: 24, mass: 0.8, delay: wait },
          filter: { duration: expanded ? 0.24 : 0.3, ease: EASE_SOFT_OUT, delay: wait },
          width: WIDTH_SPRING,
          height: WIDTH_SPRING,
        }}
      >
        {children}
      </motion.div>
    </div>
  );
}
