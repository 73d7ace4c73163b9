// How the shape moves: the animation target of the background, content and
// outline layers, the spring for the current phase, and the morph record that
// lets expanded views slide in as the shape grows.
import { useLayoutEffect, useRef } from "react";
import { useMotionValue, type MotionValue, type Transition } from "framer-motion";
import { COLLAPSED_SPRING, EXPAND_TRANSITION, EXPANDED_SPRING, WIDTH_SPRING, type MorphRecord } from "../shared";
import type { ShapeTarget } from "./geometry";
import { SQUEEZE_TRANSITION, WIGGLE_SPRING, releaseTransition, type SqueezePhase } from "./interactions";

const COLLAPSED_TRANSITION: Transition = {
  ...COLLAPSED_SPRING,
  scale: { type: "spring", stiffness: 480, damping: 0.9 * Math.sqrt(384), mass: 0.8 },
  y: { type: "spring", stiffness: 480, damping: 0.9 * Math.sqrt(384), mass: 0.8 },
};

export interface MotionPhase {
  phase: SqueezePhase;
  mini: boolean;
  wiggle: boolean; // the wiggle spring drives the shape
  instantScale: boolean; // scale changes at once (a press during a wiggle)
  tickerSteady: boolean; // the lyric ticker shows, in the same big state as before
}

const NO_PHASE: MotionPhase = { phase: "none", mini: false, wiggle: false, instantScale: false, tickerSteady: false };

// Spring of the shape for the current phase, first match.
export function shapeTransition(big: boolean, firstBig: boolean, m: MotionPhase = NO_PHASE): Transition {
  let t: Transition;
  if (m.phase === "squeeze") t = SQUEEZE_TRANSITION;
  else if (m.phase === "release") t = releaseTransition(m.mini);
  else if (m.wiggle) t = WIGGLE_SPRING;
  else if (big) t = firstBig ? EXPAND_TRANSITION : EXPANDED_SPRING;
  else t = COLLAPSED_TRANSITION;
  if (m.tickerSteady && m.phase === "none") t = { ...t, width: WIDTH_SPRING };
  if (m.instantScale) t = { ...t, scale: { duration: 0 }, scaleX: { duration: 0 }, scaleY: { duration: 0 } };
  return t;
}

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

export function useShapeMotion(
  target: ShapeTarget,
  big: boolean,
  expandedHeight: number,
  phase: Omit<MotionPhase, "tickerSteady"> & { ticker: boolean } = { ...NO_PHASE, ticker: false },
): ShapeMotion {
  const wasBig = useRef(big);
  const firstBig = big && !wasBig.current;
  const transition = shapeTransition(big, firstBig, { ...phase, tickerSteady: phase.ticker && wasBig.current === big });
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
