// Enter and leave animations of the timer views.
import type { MotionProps } from "framer-motion";

/** Pops in from scale `from` with a blur; leaves a little larger. */
export function pop(from: number, delay = 0.04): MotionProps {
  return {
    initial: { opacity: 0, scale: from, filter: "blur(12px)" },
    animate: {
      opacity: 1,
      scale: 1,
      filter: "blur(0px)",
      transition: {
        opacity: { duration: 0.26, ease: "easeOut", delay },
        scale: { type: "spring", stiffness: 260, damping: 24, mass: 0.8, delay },
        filter: { duration: 0.34, ease: "easeOut", delay },
      },
    },
    exit: {
      opacity: 0,
      scale: Math.min(1, from + 0.12),
      filter: "blur(8px)",
      transition: { duration: 0.14, ease: "easeIn" },
    },
  };
}

export const FADE: MotionProps = {
  initial: { opacity: 0, filter: "blur(8px)" },
  animate: { opacity: 1, filter: "blur(0px)", transition: { duration: 0.26, delay: 0.08 } },
  exit: { opacity: 0, filter: "blur(8px)", transition: { duration: 0.14 } },
};
