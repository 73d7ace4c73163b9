// A line of text that scrolls when it does not fit: after 1.8 s it moves
// left by its width plus a gap at 26 px/s, jumps back and waits 1.4 s; a
// second copy follows so the loop is seamless. Measured by a resize observer.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { animate, motion, useMotionValue } from "framer-motion";

const GAP = 36;
const SPEED = 26;
const FIRST_WAIT_MS = 1800;
const NEXT_WAIT_MS = 1400;

export function MarqueeText({ text, className, center }: { text: string; className?: string; center?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const copy = useRef<HTMLSpanElement>(null);
  const [width, setWidth] = useState({ box: 0, text: 0 });
  const [moving, setMoving] = useState(false);
  const x = useMotionValue(0);

  useLayoutEffect(() => {
    const measure = () =>
      setWidth({ box: box.current?.clientWidth ?? 0, text: copy.current?.getBoundingClientRect().width ?? 0 });
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    if (box.current) ro.observe(box.current);
    if (copy.current) ro.observe(copy.current);
    return () => ro.disconnect();
  }, [text]);

  const scrolls = width.text > width.box + 1;
  useEffect(() => {
    x.set(0);
    setMoving(false);
    if (!scrolls) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout>;
    let anim: { stop(): void } | null = null;
    const distance = width.text + GAP;
    const pass = (wait: number) => {
      timer = setTimeout(() => {
        if (stopped) return;
        setMoving(true);
        anim = animate(x, -distance, {
          duration: distance / SPEED,
          ease: "linear",
          onComplete: () => {
            if (stopped) return;
            x.set(0);
            setMoving(false);
            pass(NEXT_WAIT_MS);
          },
        });
      }, wait);
    };
    pass(FIRST_WAIT_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
      anim?.stop();
    };
  }, [scrolls, width.text, text, x]);

  const mask = !scrolls
    ? undefined
    : moving
      ? "linear-gradient(to right, transparent 0, black 12px, black calc(100% - 16px), transparent 100%)"
      : "linear-gradient(to right, black 0, black calc(100% - 16px), transparent 100%)";
  return (
    <div
      ref={box}
      className={className}
      style={{
        overflow: "hidden",
        whiteSpace: "nowrap",
        maskImage: mask,
        WebkitMaskImage: mask,
        textAlign: center && !scrolls ? "center" : undefined,
      }}
    >
      <motion.span style={{ display: "inline-block", x }}>
        <span ref={copy}>{text}</span>
        {scrolls && <span style={{ paddingLeft: GAP }} aria-hidden="true">{text}</span>}
      </motion.span>
    </div>
  );
}
