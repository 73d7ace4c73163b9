// Hover tips of the tarnel's windows. An element names its tip in `data-tip`
// rather than `title`: the web view's own tooltip outlives the element under
// a still pointer (a timer's stop button, gone with the timer, left its
// tooltip over the player for as long as the pointer rested), while this one
// leaves with its element, or once the element is disabled, whatever the
// pointer does.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";

/**
 * The backing of every tip and label bubble: near-opaque dark glass, so white
 * text reads over whatever lies under it, a lit (white) tile included.
 */
export const TIP_BACKING: CSSProperties = {
  background: "rgba(16, 16, 19, 0.92)",
  color: "#ffffff",
  boxShadow:
    "inset 0 0 0 1px rgba(255, 255, 255, 0.14), inset 0 1px 0 rgba(255, 255, 255, 0.2), 0 6px 16px -6px rgba(0, 0, 0, 0.55)",
  backdropFilter: "blur(10px) saturate(150%)",
  WebkitBackdropFilter: "blur(10px) saturate(150%)",
};

/** How long the pointer rests on an element before its tip shows. */
export const TIP_DELAY_MS = 450;
const GAP = 6; // between the element and its tip
const EDGE = 4; // the tip keeps this far inside the window

// A tip is shown for an element that is still in the page, still names one
// and is not a disabled control.
function tipOf(el: HTMLElement): string | null {
  if (!el.isConnected || el.matches(":disabled")) return null;
  return el.dataset.tip || null;
}

interface Shown {
  text: string;
  anchor: DOMRect;
}

/**
 * Shows the tip of the `data-tip` element under the pointer, once per window
 * (the windows' roots mount it). One pointer listener pair for the page; a
 * mutation watch only while an element is hovered.
 */
export function TipLayer() {
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    let hovered: HTMLElement | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const watch = new MutationObserver(() => {
      if (!hovered) return;
      const text = tipOf(hovered);
      if (text === null) leave();
      else setShown((s) => (s && s.text !== text ? { ...s, text } : s));
    });
    const leave = () => {
      clearTimeout(timer);
      watch.disconnect();
      hovered = null;
      setShown(null);
    };
    const over = (e: PointerEvent) => {
      const el = e.target instanceof Element ? e.target.closest<HTMLElement>("[data-tip]") : null;
      if (el === hovered) return;
      leave();
      if (!el || tipOf(el) === null) return;
      hovered = el;
      // the whole document: an element leaves with any of its ancestors
      watch.observe(document.documentElement, {
        subtree: true,
        childList: true,
        attributes: true,
        attributeFilter: ["disabled", "data-tip"],
      });
      timer = setTimeout(() => {
        const text = hovered && tipOf(hovered);
        if (hovered && text) setShown({ text, anchor: hovered.getBoundingClientRect() });
      }, TIP_DELAY_MS);
    };
    const out = (e: PointerEvent) => {
      if (hovered && !(e.relatedTarget instanceof Node && hovered.contains(e.relatedTarget))) leave();
    };
    document.addEventListener("pointerover", over);
    document.addEventListener("pointerout", out);
    document.addEventListener("pointerdown", leave);
    return () => {
      leave();
      document.removeEventListener("pointerover", over);
      document.removeEventListener("pointerout", out);
      document.removeEventListener("pointerdown", leave);
    };
  }, []);

  return shown ? <Tip {...shown} /> : null;
}

// Above its element when the window has room there, else below; always
// inside the window.
function Tip({ text, anchor }: Shown) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const box = ref.current!.getBoundingClientRect();
    const above = anchor.top - GAP - box.height;
    const top = above >= EDGE ? above : Math.min(anchor.bottom + GAP, window.innerHeight - EDGE - box.height);
    const centred = anchor.left + anchor.width / 2 - box.width / 2;
    const left = Math.max(EDGE, Math.min(centred, window.innerWidth - EDGE - box.width));
    setPlace({ left, top });
  }, [text, anchor]);
  return (
    <div
      ref={ref}
      role="tooltip"
      data-tip-shown=""
      style={{
        ...TIP_BACKING,
        position: "fixed",
        left: place?.left ?? 0,
        top: place?.top ?? 0,
        visibility: place ? "visible" : "hidden",
        zIndex: 1000,
        maxWidth: 280,
        padding: "4px 9px",
        borderRadius: 10,
        fontSize: 11,
        fontWeight: 500,
        lineHeight: 1.35,
        overflowWrap: "anywhere",
        pointerEvents: "none",
      }}
    >
      {text}
    </div>
  );
}
