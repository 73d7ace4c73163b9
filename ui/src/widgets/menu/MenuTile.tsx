// A round glass tile of the quick menu: a glyph, a tooltip with its label, a
// click and an optional right-click, and an elastic pull under a press.
import { useRef, useState, type PointerEvent, type ReactNode } from "react";
import { AnimatePresence, animate, motion, useMotionValue } from "framer-motion";
import { GLASS_HOVER_SCALE, GLASS_PRESS_SPRING, GLASS_TAP_SCALE, TIP_BACKING, playSound, trackPointerGlow } from "../../shared";
import { MENU_TILE_TONES, TILE_DRAG_MARK_PX, elasticOffset, type MenuTileTone } from "./menuNav";

export interface MenuTileProps {
  name: string;
  label?: string;
  icon: ReactNode;
  active?: boolean;
  tone?: MenuTileTone;
  dot?: boolean;
  running?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  onContext?: () => void;
  // The label shows under the tile instead of 27 px above it: the top row's
  // labels would cover the media card's times.
  labelBelow?: boolean;
}

const BACK_SPRING = { type: "spring", stiffness: 520, damping: 14, mass: 0.5 } as const;

// Above: 27 px over the tile's top; below: as far under its bottom.
const LABEL_ABOVE = { top: -27, enter: 4, leave: 2 } as const;
const LABEL_BELOW = { top: 50 + 7, enter: -4, leave: -2 } as const;

export function MenuTile({ name, label, icon, active = false, tone = "blue", dot, disabled, onClick, onContext, labelBelow }: MenuTileProps) {
  const place = labelBelow ? LABEL_BELOW : LABEL_ABOVE;
  const [hover, setHover] = useState(false);
  const x = useMotionValue(0);
  const y = useMotionValue(0);
  const press = useRef<{ id: number; x: number; y: number; dragged: boolean } | null>(null);
  const swallowClick = useRef(false);

  const release = (e: PointerEvent<HTMLButtonElement>) => {
    const p = press.current;
    if (!p || p.id !== e.pointerId) return;
    press.current = null;
    if (p.dragged) swallowClick.current = true;
    animate(x, 0, BACK_SPRING);
    animate(y, 0, BACK_SPRING);
  };

  const classes = ["lg-glass", active ? "lg-glass-lit" : "", active && tone === "red" ? "lg-glass-flat" : ""]
    .filter(Boolean)
    .join(" ");
  return (
    <div style={{ position: "relative", width: 50, height: 50, zIndex: hover ? 2 : 1 }}>
      <motion.button
        type="button"
        aria-label={name}
        data-menu-tile=""
        data-active={active ? "" : undefined}
        className={classes}
        disabled={disabled}
        style={{
          x,
          y,
          width: 50,
          height: 50,
          borderRadius: 25,
          display: "grid",
          placeItems: "center",
          color: active ? MENU_TILE_TONES[tone] : "white",
          opacity: disabled ? 0.4 : 1,
          pointerEvents: disabled ? "none" : undefined,
          border: "none",
          padding: 0,
          cursor: "pointer",
        }}
        whileHover={disabled ? undefined : { scale: GLASS_HOVER_SCALE }}
        whileTap={disabled ? undefined : { scale: GLASS_TAP_SCALE }}
        transition={GLASS_PRESS_SPRING}
        onPointerEnter={() => {
          playSound("choose");
          setHover(true);
        }}
        onPointerLeave={() => setHover(false)}
        onPointerDown={(e) => {
          if (disabled || e.button !== 0) return;
          e.currentTarget.setPointerCapture?.(e.pointerId);
          press.current = { id: e.pointerId, x: e.clientX, y: e.clientY, dragged: false };
          swallowClick.current = false;
        }}
        onPointerMove={(e) => {
          trackPointerGlow(e);
          const p = press.current;
          if (!p || p.id !== e.pointerId) return;
          const dx = e.clientX - p.x;
          const dy = e.clientY - p.y;
          if (Math.hypot(dx, dy) > TILE_DRAG_MARK_PX) p.dragged = true;
          const o = elasticOffset(dx, dy);
          x.set(o.x);
          y.set(o.y);
        }}
        onPointerUp={release}
        onPointerCancel={release}
        onClick={() => {
          if (swallowClick.current) {
            swallowClick.current = false;
            return;
          }
          playSound("drop");
          onClick?.();
        }}
        onContextMenu={(e) => {
          if (!onContext) return;
          e.preventDefault();
          e.stopPropagation();
          playSound("drop");
          onContext();
        }}
      >
        {icon}
      </motion.button>
      {dot && (
        <span
          data-tile-dot=""
          style={{
            position: "absolute",
            top: 11 - 4,
            right: 11 - 4,
            width: 8,
            height: 8,
            borderRadius: 4,
            background: "#F5D547",
            boxShadow: "0 0 6px rgba(245, 213, 71, 0.8)",
            pointerEvents: "none",
          }}
        />
      )}
      <AnimatePresence>
        {hover && (
          <motion.div
            role="tooltip"
            // its own dark backing, not the theme's glass: the label of a
            // lower tile lies over an upper one, often a lit, white one
            style={{
              ...TIP_BACKING,
              position: "absolute",
              left: "50%",
              top: place.top,
              x: "-50%",
              padding: "3px 9px",
              borderRadius: 11,
              fontSize: 11,
              fontWeight: 600,
              whiteSpace: "nowrap",
              pointerEvents: "none",
            }}
            initial={{ opacity: 0, y: place.enter, scale: 0.85 }}
            animate={{ opacity: 1, y: 0, scale: 1, transition: { type: "spring", stiffness: 520, damping: 22 } }}
            exit={{ opacity: 0, y: place.leave, scale: 0.95 }}
          >
            {label ?? name}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
