import { useEffect, useRef, type RefObject } from "react";
import { SkyEngine, type SkyInputs } from "./skyEngine";
import { landingSurfaces, type Surface } from "./skySurfaces";
import type { Random } from "./sky";

const SURFACE_MS = 350;

export interface SkySceneProps {
  /** Read on every frame; the view updates it on each render. */
  inputs: RefObject<SkyInputs>;
  /** The view whose text the rain lands on. */
  view: RefObject<HTMLElement | null>;
  random?: Random;
}

const layer = { position: "absolute", inset: 0, pointerEvents: "none" } as const;

// The prayer view's animated sky: a back canvas behind the text and a front
// canvas over it, alive exactly as long as the view.
export function SkyScene({ inputs, view, random }: SkySceneProps) {
  const backRef = useRef<HTMLCanvasElement>(null);
  const frontRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const back = backRef.current;
    const front = frontRef.current;
    const root = view.current;
    if (!back || !front || !root) return;
    let surfaces: Surface[] = [];
    const needSurfaces = () => inputs.current.rain > 0 || inputs.current.snow > 0;
    const measure = () => {
      if (needSurfaces()) surfaces = landingSurfaces(root);
    };
    const engine = new SkyEngine({ back, front, inputs: () => inputs.current, surfaces: () => surfaces, random });
    const resize = () => engine.resize(root.offsetWidth, root.offsetHeight, window.devicePixelRatio);
    resize();
    const observer = new ResizeObserver(resize);
    observer.observe(root);
    const first = requestAnimationFrame(measure);
    const timer = setInterval(measure, SURFACE_MS);
    engine.start();
    (root as HTMLElement & { skyEngine?: SkyEngine }).skyEngine = engine;
    return () => {
      engine.stop();
      cancelAnimationFrame(first);
      clearInterval(timer);
      observer.disconnect();
    };
  }, [inputs, view, random]);
  return (
    <>
      <canvas ref={backRef} data-sky="back" style={{ ...layer, zIndex: 0 }} />
      <canvas ref={frontRef} data-sky="front" style={{ ...layer, zIndex: 2 }} />
    </>
  );
}
