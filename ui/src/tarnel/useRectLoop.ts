// The rectangle loop: measures the content layer on animation frames while
// anything may move and tells the native side where the shape is, so clicks
// outside it pass through. It rests once the rectangles have stayed put for
// a few frames: an idle tarnel runs no frame loop.
import { useCallback, useEffect, useRef, type RefObject } from "react";
import { invoke } from "../bridge";
import { rectFromBox, type Rect } from "./geometry";
import { RectReporter } from "./reporters";

// Frames without change after which the loop rests.
const QUIET_FRAMES = 12;

// Returns `kick`, which (re)starts the loop; call it whenever the shape may
// move. `extra` gives the rectangles beside the shape (the bubble).
export function useRectLoop(content: RefObject<HTMLDivElement | null>, extra?: () => Rect[]): () => void {
  const reporter = useRef<RectReporter | null>(null);
  reporter.current ??= new RectReporter((rects: Rect[]) => {
    invoke("tarnel_set_hit_rects", { rects }).catch((err) =>
      console.error("Gagal mengirim area klik tarnel:", err),
    );
  });
  const frame = useRef<number | null>(null);
  const quiet = useRef(0);
  const alive = useRef(true);

  const tick = useCallback(() => {
    frame.current = null;
    if (!alive.current) return;
    const el = content.current;
    const rects: Rect[] = [];
    const box = el ? rectFromBox(el.getBoundingClientRect()) : null;
    if (box) rects.push(box);
    if (extra) rects.push(...extra());
    const changed = reporter.current!.report(rects);
    quiet.current = changed ? 0 : quiet.current + 1;
    if (quiet.current < QUIET_FRAMES) frame.current = requestAnimationFrame(tick);
  }, [content, extra]);

  const kick = useCallback(() => {
    quiet.current = 0;
    if (frame.current === null && alive.current) frame.current = requestAnimationFrame(tick);
  }, [tick]);

  useEffect(() => {
    alive.current = true;
    const el = content.current;
    const resized = typeof ResizeObserver !== "undefined" ? new ResizeObserver(kick) : null;
    if (el && resized) resized.observe(el);
    window.addEventListener("resize", kick);
    kick();
    return () => {
      alive.current = false;
      resized?.disconnect();
      window.removeEventListener("resize", kick);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    };
  }, [content, kick]);

  return kick;
}
