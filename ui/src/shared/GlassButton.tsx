import { forwardRef, type PointerEvent } from "react";
import { motion, type HTMLMotionProps } from "framer-motion";

export const GLASS_PRESS_SPRING = { type: "spring", stiffness: 380, damping: 11, mass: 0.7 } as const;
export const GLASS_HOVER_SCALE = 1.06;
export const GLASS_TAP_SCALE = 1.1;

// Moves the glow of a glass surface to the pointer.
export function trackPointerGlow(e: PointerEvent<Element>): void {
  const el = e.currentTarget as HTMLElement;
  const box = el.getBoundingClientRect();
  el.style.setProperty("--mx", `${e.clientX - box.left}px`);
  el.style.setProperty("--my", `${e.clientY - box.top}px`);
}

export interface GlassButtonProps extends HTMLMotionProps<"button"> {
  variant?: "glass" | "lit";
}

export const GlassButton = forwardRef<HTMLButtonElement, GlassButtonProps>(function GlassButton(
  { variant = "glass", className, disabled, onPointerMove, ...rest },
  ref,
) {
  const classes = ["lg-glass", variant === "lit" ? "lg-glass-lit" : "", className ?? ""]
    .filter(Boolean)
    .join(" ");
  return (
    <motion.button
      {...rest}
      ref={ref}
      type="button"
      className={classes}
      disabled={disabled}
      whileHover={disabled ? undefined : { scale: GLASS_HOVER_SCALE }}
      whileTap={disabled ? undefined : { scale: GLASS_TAP_SCALE }}
      transition={GLASS_PRESS_SPRING}
      onPointerMove={(e) => {
        trackPointerGlow(e);
        onPointerMove?.(e);
      }}
    />
  );
});
GlassButton.displayName = "GlassButton";
