// The frame's layers, bottom to top: the background shape with its fills,
// the content layer that hosts the views, and the outline that shows the
// shape's edge on a dark screen.
import { forwardRef, type ReactNode } from "react";
import { motion, useTransform, type MotionValue, type Transition } from "framer-motion";
import { MorphContext, ShoulderCorners, TARNEL_BLACK, shapeFills } from "../shared";
import { outlineColor, type ShapeTarget } from "./geometry";
import { animateShape, type ShapeMotion } from "./shapeMotion";

// Centres a layer on its left edge whatever its animated width. The CSS
// translate property applies before the transform the animation library
// writes, so it holds even where the library writes a transform of its own
// (it drops a transform template when it hands an animation from the
// compositor back to the page, and a quick tap then met a shifted layer).
const CENTRED = "-50% 0";

const white = (a: number) => `rgba(255, 255, 255, ${a})`;
function edgeShadow(px: number, alpha: number, top: boolean): string {
  const c = white(alpha);
  const edges = [`inset ${px}px 0 0 0 ${c}`, `inset -${px}px 0 0 0 ${c}`, `inset 0 -${px}px 0 0 ${c}`];
  if (top) edges.push(`inset 0 ${px}px 0 0 ${c}`);
  return edges.join(", ");
}

export interface BackgroundLayerProps {
  target: ShapeTarget;
  transition: Transition;
  top: number;
  shoulder: number;
  notPill: boolean;
  glassOn: boolean;
  frostedOn: boolean;
  gooey: boolean; // the bubble joins the shape
  swipe: MotionValue<number> | 0;
  glassTilt: number;
  glassDrop: number;
  darkness: MotionValue<number>; // of the surroundings: the see-through fills follow it
  children?: ReactNode; // beside the shape: the bubble's black shape
}

export function BackgroundLayer(p: BackgroundLayerProps) {
  // Recomputed only when the backdrop changes (or tilt and drop do).
  const glass = useTransform(p.darkness, (d) => shapeFills(d, p.glassTilt, p.glassDrop).glass);
  const frosted = useTransform(p.darkness, (d) => shapeFills(d).frosted);
  return (
    <div style={{ position: "absolute", inset: 0, filter: p.gooey ? "url(#gooey-effect)" : undefined }}>
      <motion.div
        data-tarnel-shape=""
        style={{
          position: "absolute",
          left: "50%",
          translate: CENTRED,
          top: p.top,
          transformOrigin: "50% 0%",
          x: p.swipe,
          // A compositor layer of its own. Painted into the page's layer, the
          // shape as it shrank now and then left its edge from one frame there
          // (WebKit's repaint after the next layout missed that pixel column);
          // in its own layer it is painted in its own coordinates and shown
          // only within its current box.
          willChange: "transform",
        }}
        initial={false}
        animate={animateShape(p.target)}
        transition={p.transition}
      >
        <FillLayer name="black" on={!p.glassOn && !p.frostedOn} background={TARNEL_BLACK} />
        <FillLayer
          name="glass"
          on={p.glassOn}
          background={glass}
          boxShadow={edgeShadow(0.75, 0.3, !p.notPill)}
        />
        <FillLayer name="frosted" on={p.frostedOn} background={frosted} boxShadow={edgeShadow(1, 0.42, !p.notPill)} />
        <ShoulderCorners size={p.shoulder} />
      </motion.div>
      {p.children}
    </div>
  );
}

// One of the shape's fills (black, glass, frosted); the shown one fades in
// over the others.
function FillLayer(props: { name: string; on: boolean; background: string | MotionValue<string>; boxShadow?: string }) {
  return (
    <motion.div
      data-fill={props.name}
      style={{
        position: "absolute",
        inset: 0,
        borderRadius: "inherit",
        background: props.background,
        boxShadow: props.boxShadow,
      }}
      initial={false}
      animate={{ opacity: props.on ? 1 : 0 }}
      transition={{ duration: 0.25 }}
    />
  );
}

export interface ContentLayerProps {
  target: ShapeTarget;
  motion: ShapeMotion;
  top: number;
  swipe: MotionValue<number>;
  onMove: () => void; // every animation update: the shape may have moved
  hideCursor?: boolean;
  handlers?: Partial<React.DOMAttributes<HTMLDivElement>>;
  children?: ReactNode;
}

// Hosts the views; its box is what the rectangle loop measures.
export const ContentLayer = forwardRef<HTMLDivElement, ContentLayerProps>(function ContentLayer(p, ref) {
  return (
    <motion.div
      ref={ref}
      data-tarnel-content=""
      style={{
        position: "absolute",
        left: "50%",
        translate: CENTRED,
        top: p.top,
        zIndex: 50,
        pointerEvents: "auto",
        overflow: "hidden",
        color: "white",
        cursor: p.hideCursor ? "none" : "pointer",
        transformOrigin: "50% 0%",
        x: p.swipe,
      }}
      className={p.hideCursor ? "tarnel-no-cursor" : undefined}
      {...(p.handlers as object)}
      initial={false}
      animate={animateShape(p.target)}
      transition={p.motion.transition}
      onUpdate={(latest) => {
        if (typeof latest.height === "number") p.motion.morphH.set(latest.height);
        p.onMove();
      }}
    >
      <MorphContext.Provider value={{ h: p.motion.morphH, base: p.motion.morphBase }}>{p.children}</MorphContext.Provider>
    </motion.div>
  );
});

export interface OutlineLayerProps {
  target: ShapeTarget;
  top: number;
  shoulder: number;
  notPill: boolean;
  hidden: boolean;
  transition: Transition;
  darkness: MotionValue<number>;
  swipe: MotionValue<number>; // the outline moves with the content it rings
}

export function OutlineLayer(props: OutlineLayerProps) {
  const { target, top, shoulder: s, notPill } = props;
  const color = useTransform(props.darkness, outlineColor);
  const edge = "1px solid";
  return (
    <motion.div
      data-tarnel-outline=""
      style={{
        position: "absolute",
        left: "50%",
        translate: CENTRED,
        top: top + s,
        zIndex: 55,
        pointerEvents: "none",
        boxSizing: "border-box",
        borderStyle: "solid",
        borderColor: color,
        borderWidth: notPill ? "0 1px 1px 1px" : 1,
        opacity: props.hidden ? 0 : 1,
        transformOrigin: `50% ${-s}px`,
        x: props.swipe,
      }}
      initial={false}
      animate={animateShape(target, s)}
      transition={props.transition}
    >
      {s > 0 && (
        <>
          <OutlineShoulder side="left" size={s} edge={edge} color={color} />
          <OutlineShoulder side="right" size={s} edge={edge} color={color} />
        </>
      )}
    </motion.div>
  );
}

// The outline of one shoulder: a quarter ring beside the shape's top corner.
function OutlineShoulder(props: { side: "left" | "right"; size: number; edge: string; color: MotionValue<string> }) {
  const { side, size, edge, color } = props;
  const left = side === "left";
  return (
    <motion.div
      style={{
        position: "absolute",
        width: size + 1,
        height: size + 1,
        top: -(size + 1),
        [side]: -(size + 1),
        borderTop: edge,
        [left ? "borderRight" : "borderLeft"]: edge,
        borderColor: color,
        [left ? "borderTopRightRadius" : "borderTopLeftRadius"]: size + 1,
        boxSizing: "border-box",
      }}
    />
  );
}
