// How the shape moves: the animation target of the background, content and
// outline layers, the spring for the current phase, and the morph record that
// lets expanded views slide in as the shape grows.
import { useLayoutEffect, useRef } from "react";
import { useMotionValue, type MotionValue, type Transition } from "framer-motion";
import { COLLAPSED_SPRING, EXPAND_TRANSITION, EXPANDED_SPRING, type MorphRecord } from "../shared";
import type { ShapeTarget } from "./geometry";

const COLLAPSED_TRANSITION: Transition = {
  ...COLLAPSED_SPRING,
  scale: { type: "spring", stiffness: 480, damping: 0.9 * Math.sqrt(384), mass: 0.8 },
  y: { type: "spring", stiffness: 480, damping: 0.9 * Math.sqrt(384), mass: 0.8 },
};

// Spring of the shape for the current phase (collapse and wiggle phases join here).
function shapeTransition(big: boolean, firstBig: boolean): Transition {
  if (big) return firstBig ? EXPAND_TRANSITION : EXPANDED_SPRING;
  return COLLAPSED_TRANSITION;
}

// Centres the shape horizontally whatever its animated width.
export const centred = (_: unknown, generated: string) => `translateX(-50%) ${generated}`;

export function animateShape(t: ShapeTarget, heightLess = 0) {
  return {
    width: t.width,
    height: Math.max(0, t.height - heightLess),
    borderTopLeftRadius: t.topRadius,
    borderTopRightRadius: t.topRadius,
    borderBottomLeftRadius: t.bottomRadius,
    borderBottomRightRadius: t.bottomRadius,
    scale: t.scale,
    scaleX: t.scaleX,
    scaleY: t.scaleY,
    y: t.y,
  };
}

export interface ShapeMotion {
  transition: Transition;
  morphH: MotionValue<number>; // the content layer's current height
  morphBase: MorphRecord;
}

export function useShapeMotion(target: ShapeTarget, big: boolean, expandedHeight: number): ShapeMotion {
  const wasBig = useRef(big);
  const firstBig = big && !wasBig.current;
  const transition = shapeTransition(big, firstBig);
  const morphH = useMotionValue(target.height);
  const morphBase = useRef<MorphRecord>({ fromH: target.height, toH: target.height, done: true });
  useLayoutEffect(() => {
    if (big && !wasBig.current) {
      Object.assign(morphBase.current, { fromH: morphH.get(), toH: expandedHeight, done: false });
    }
    wasBig.current = big;
  });
  return { transition, morphH, morphBase: morphBase.current };
}
