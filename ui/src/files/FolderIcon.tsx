// The animated folder on a tile: it opens while a drag hovers the tile and
// swallows the dropped items when the action starts.
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import type { ActionStatus } from "./useFileDrop";

export type FolderPhase = "closed" | "open" | "swallow" | "hold" | "closing";

export const FOLDER_STYLE_SHEET = `
.mf-wrap{position:relative;width:55.1px;height:43.5px;pointer-events:none}
.mf-box{position:absolute;left:0;top:0;width:38px;height:30px;transform:scale(1.45);transform-origin:0 0;perspective:150px}
.mf-box>div{position:absolute}
.mf-tab{left:0;top:0;width:17px;height:9px;border-radius:5px 5px 0 0;background:linear-gradient(#2F8CF0,#1F77DC)}
.mf-back{left:0;right:0;top:4px;bottom:0;border-radius:6px;background:linear-gradient(#2F8CF0,#1865C8)}
.mf-paper{left:3px;right:3px;top:7px;height:13px;border-radius:3px;background:rgba(255,255,255,.9);transition:transform 170ms cubic-bezier(.3,1.3,.5,1)}
.mf-chip{left:13px;top:2px;width:12px;height:15px;border-radius:2px;background:#fff;opacity:0;
  clip-path:polygon(0 0,70% 0,100% 22%,100% 100%,0 100%);
  background-image:linear-gradient(#C9D6E6,#C9D6E6),linear-gradient(#C9D6E6,#C9D6E6),linear-gradient(#C9D6E6,#C9D6E6);
  background-size:7px 1px,7px 1px,5px 1px;background-position:2px 6px,2px 9px,2px 12px;background-repeat:no-repeat}
.mf-face{left:0;right:0;top:10px;bottom:0;border-radius:6px;display:grid;place-items:center;color:#fff;
  background:linear-gradient(#72C6FF,#3FA2FF 55%,#1E88F4);box-shadow:inset 0 1px 0 rgba(255,255,255,.55),0 3px 6px rgba(0,0,0,.35);
  transform-origin:50% 100%;transition:transform 170ms cubic-bezier(.3,1.3,.5,1)}
.mf-box:not([data-fp="closed"]) .mf-face,.mf-box:not([data-fp="closed"]) .mf-paper,.mf-box:not([data-fp="closed"]) .mf-chip{will-change:transform,opacity}
.mf-box[data-fp="open"] .mf-face,.mf-box[data-fp="swallow"] .mf-face,.mf-box[data-fp="hold"] .mf-face{transform:rotateX(-26deg)}
.mf-box[data-fp="open"] .mf-paper,.mf-box[data-fp="swallow"] .mf-paper,.mf-box[data-fp="hold"] .mf-paper{transform:translateY(-3px)}
.mf-box[data-fp="swallow"] .mf-chip{animation:mf-in 260ms cubic-bezier(.2,.8,.25,1) forwards}
.mf-box[data-fp="hold"] .mf-chip{opacity:1;transform:translateY(4px) scale(.95)}
.mf-box[data-fp="closing"] .mf-chip{animation:mf-out 190ms cubic-bezier(.4,0,.8,.6) forwards}
@keyframes mf-in{0%{opacity:0;transform:translateY(-9px) scale(1.3) rotate(-10deg)}35%{opacity:1}100%{opacity:1;transform:translateY(4px) scale(.95) rotate(0)}}
@keyframes mf-out{0%{opacity:1;transform:translateY(4px) scale(.95)}100%{opacity:1;transform:translateY(13px) scale(.9)}}
@media (prefers-reduced-motion: reduce){.mf-box *{transition:none!important;animation:none!important}}
`;

export const FolderStyleSheet = memo(function FolderStyleSheet() {
  return <style>{FOLDER_STYLE_SHEET}</style>;
});

export const FolderIcon = memo(function FolderIcon({ phase, children }: { phase: FolderPhase; children?: ReactNode }) {
  return (
    <div className="mf-wrap" aria-hidden="true">
      <div className="mf-box" data-fp={phase}>
        <div className="mf-tab" />
        <div className="mf-back" />
        <div className="mf-paper" />
        <div className="mf-chip" />
        <div className="mf-face">{children}</div>
      </div>
    </div>
  );
});

const CLOSE_DELAY_MS = 120;
const SWALLOW_WINDOW_MS = 700;
const HOLD_AT_MS = 260;
const CLOSING_AT_MS = 410;
const CLOSED_AT_MS = 600;

// The folder's phase on a tile and the status to show meanwhile: the status
// is held back while the folder swallows.
export function useFolderPhase(
  hasPicture: boolean,
  dragOver: boolean,
  status: ActionStatus | undefined,
): { phase: FolderPhase; shownStatus: ActionStatus | undefined } {
  const [phase, setPhase] = useState<FolderPhase>("closed");
  const [shown, setShown] = useState(status);
  const swallowing = useRef(false);
  const wasOpened = useRef(false);
  const closedAt = useRef<number | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const swallowTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const lastStatus = useRef(status);
  const statusNow = useRef(status);
  statusNow.current = status;
  const phaseNow = useRef(phase);
  phaseNow.current = phase;

  useEffect(() => {
    if (!hasPicture || swallowing.current) return;
    if (dragOver) {
      wasOpened.current = true;
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
      closeTimer.current = null;
      closedAt.current = null;
      setPhase("open");
    } else if (wasOpened.current) {
      closedAt.current = performance.now();
      closeTimer.current = setTimeout(() => {
        closeTimer.current = null;
        if (!swallowing.current) setPhase("closed");
      }, CLOSE_DELAY_MS);
    }
  }, [dragOver, hasPicture]);

  useEffect(() => {
    const before = lastStatus.current;
    lastStatus.current = status;
    if (!hasPicture) {
      setShown(status);
      return;
    }
    const recentlyOpen =
      phaseNow.current === "open" ||
      (closedAt.current !== null && performance.now() - closedAt.current < SWALLOW_WINDOW_MS);
    if (status === "running" && before !== "running" && !swallowing.current && recentlyOpen) {
      swallowing.current = true;
      wasOpened.current = false;
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
      closeTimer.current = null;
      setShown(undefined);
      setPhase("swallow");
      swallowTimers.current = [
        setTimeout(() => setPhase("hold"), HOLD_AT_MS),
        setTimeout(() => setPhase("closing"), CLOSING_AT_MS),
        setTimeout(() => {
          swallowing.current = false;
          closedAt.current = null;
          setPhase("closed");
          setShown(statusNow.current);
        }, CLOSED_AT_MS),
      ];
      return;
    }
    if (!swallowing.current) setShown(status);
  }, [status, hasPicture]);

  useEffect(
    () => () => {
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
      swallowTimers.current.forEach(clearTimeout);
    },
    [],
  );

  return { phase: hasPicture ? phase : "closed", shownStatus: hasPicture ? shown : status };
}
