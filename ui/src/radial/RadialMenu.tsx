// The ring of file actions around the anchor: paged slices, a centre disc
// that cancels, and the centre text that follows the hover.
import { AnimatePresence, motion } from "framer-motion";
import { Check, ChevronLeft, Ellipsis, LoaderCircle, X } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { useI18n } from "../settings";
import { useIconMask } from "./iconMask";
import {
  RADIAL_CANCEL_ID,
  RADIAL_MORE_ID,
  RING,
  centreFontSize,
  centreText,
  nextPage,
  pageSlices,
  radialPalette,
  radialSlicePath,
  sliceFill,
  sliceLabelPoint,
  type Ink,
  type RadialPalette,
  type RingAction,
} from "./ring";

/** What the ring needs of the file drop controller. */
export interface RingController {
  actions: readonly RingAction[];
  hovering: boolean;
  hoverId: string | null;
  armedId: string | null;
  status: Readonly<Record<string, "running" | "done" | "error">>;
  message: string | null;
  run(id: string): void;
  clear(): void;
  play(name: "choose" | "drop" | "checklist"): void;
}

export interface RadialMenuProps {
  tarnel: RingController;
  anchor: { x: number; y: number };
  theme: string;
  /** The selection summary (title, subtitle) shown when nothing else is. */
  summary: { title: string; subtitle: string };
}

const AUTO_PAGE_MS = 600;

function stops(list: RadialPalette["gloss"]) {
  return list.map(([o, c, a]) => <stop key={o} offset={o} stopColor={c} stopOpacity={a} />);
}

function MaskedIcon({ svg, color }: { svg: string; color: string }) {
  const mask = useIconMask(svg);
  if (!mask) return <span style={{ width: RING.icon, height: RING.icon, display: "block" }} />;
  const m = `url("${mask}") center / contain no-repeat`;
  return (
    <span
      style={{ width: RING.icon, height: RING.icon, display: "block", background: color, mask: m, WebkitMask: m }}
    />
  );
}

function inkColour(p: RadialPalette, ink: Ink): string {
  return ink === "danger" ? p.dangerInk : ink === "ok" ? p.okText : ink === "sub" ? p.subInk : p.ink;
}

export function RadialMenu({ tarnel, anchor, theme, summary }: RadialMenuProps) {
  const { t } = useI18n();
  const palette = radialPalette(theme);
  // Gradient ids unique to this ring: ids are document-wide.
  const uid = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const ref = (name: string) => `url(#${uid}-${name})`;
  const [pageWanted, setPage] = useState(0);
  const [pointerHover, setPointerHover] = useState<string | null>(null);
  const ids = tarnel.actions.map((a) => a.id);
  const paging = pageSlices(ids, pageWanted);
  const { page, pages } = paging;
  const last = page === pages - 1;
  const hover = tarnel.hovering ? tarnel.hoverId : pointerHover;
  const byId = new Map(tarnel.actions.map((a) => [a.id, a]));

  // Auto-paging while an OS drag rests on the paging slice.
  const autoTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const wasOnMore = useRef(false);
  const onMore = tarnel.hovering && tarnel.hoverId === RADIAL_MORE_ID;
  useEffect(() => {
    if (onMore) {
      wasOnMore.current = true;
      autoTimer.current = setTimeout(() => {
        autoTimer.current = null;
        wasOnMore.current = false;
        setPage((p) => nextPage(Math.min(p, pages - 1), pages));
      }, AUTO_PAGE_MS);
      return () => {
        if (autoTimer.current) clearTimeout(autoTimer.current);
        autoTimer.current = null;
      };
    }
    // The drag ended on the paging slice before the wait was over.
    if (!tarnel.hovering && wasOnMore.current) setPage((p) => nextPage(Math.min(p, pages - 1), pages));
    wasOnMore.current = false;
    return undefined;
  }, [onMore, tarnel.hovering, pages]);

  const enter = (id: string) => {
    if (pointerHover !== id && !tarnel.hovering) tarnel.play("choose");
    setPointerHover(id);
  };
  const leave = (id: string) => setPointerHover((h) => (h === id ? null : h));
  const click = (id: string) => {
    if (id === RADIAL_MORE_ID) setPage(nextPage(page, pages));
    else if (tarnel.status[id] !== "running") tarnel.run(id);
  };

  const centre = centreText(
    {
      hoverId: hover,
      armedId: tarnel.armedId,
      actions: tarnel.actions,
      status: tarnel.status,
      message: tarnel.message,
      summary,
      page,
      pages,
    },
    t,
  );
  const count = paging.ids.length;
  const c = RING.centre;

  return (
    <div
      data-radial-root
      style={{
        position: "fixed",
        left: 0,
        top: 0,
        width: RING.box,
        height: RING.box,
        transform: `translate(${anchor.x - c}px, ${anchor.y - c}px)`,
        transition: "transform 45ms linear",
      }}
    >
      <motion.div
        initial={{ scale: 0.5, opacity: 0 }}
        animate={{ scale: 1, opacity: 1 }}
        exit={{ scale: 0.8, opacity: 0 }}
        transition={{ type: "spring", stiffness: 460, damping: 28 }}
        style={{ width: RING.box, height: RING.box, position: "relative" }}
      >
        <svg width={RING.box} height={RING.box} viewBox={`0 0 ${RING.box} ${RING.box}`} style={{ overflow: "visible" }}>
          <defs>
            <linearGradient id={`${uid}-face`} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" stopColor={palette.face[0]} />
              <stop offset="1" stopColor={palette.face[1]} />
            </linearGradient>
            <linearGradient id={`${uid}-gloss`} x1="0" y1="0" x2="0" y2="1">
              {stops(palette.gloss)}
            </linearGradient>
            <linearGradient id={`${uid}-rim`} x1="0" y1="0" x2="0" y2="1">
              {stops(palette.rim)}
            </linearGradient>
            <linearGradient id={`${uid}-ring`} x1="0" y1="0" x2="1" y2="1">
              {stops(palette.ring)}
            </linearGradient>
            <radialGradient id={`${uid}-disc`} cx="0.5" cy="0.5" r="0.5">
              {stops(palette.disc)}
            </radialGradient>
            <filter id={`${uid}-shadow`} x="-30%" y="-30%" width="160%" height="160%">
              <feDropShadow dx="0" dy="4" stdDeviation="4" floodColor={palette.shadow[0]} floodOpacity={palette.shadow[1]} />
            </filter>
          </defs>
          <circle cx={c} cy={c} r={RING.outerDisc} fill={ref("disc")} stroke={ref("ring")} strokeWidth={2} />
          <circle cx={c} cy={c} r={RING.thinRing} fill="none" stroke={palette.thinRing[0]} strokeOpacity={palette.thinRing[1]} />
          {paging.ids.map((id, k) => {
            const action = byId.get(id);
            const lifted = hover === id || tarnel.armedId === id;
            const { dx, dy } = sliceLabelPoint(k, count);
            const fill = sliceFill(palette, id, action?.tone, hover === id, tarnel.armedId === id);
            const d = radialSlicePath(k, count);
            return (
              <motion.g
                key={`${page}-${id}`}
                data-action-id={id}
                initial={{ opacity: 0 }}
                animate={{ opacity: 1, x: lifted ? dx * RING.lift : 0, y: lifted ? dy * RING.lift : 0 }}
                transition={{
                  opacity: { delay: 0.012 * k, duration: 0.18 },
                  x: { type: "spring", stiffness: 500, damping: 30 },
                  y: { type: "spring", stiffness: 500, damping: 30 },
                }}
                style={{ cursor: "pointer" }}
                onPointerEnter={() => enter(id)}
                onPointerMove={() => pointerHover !== id && enter(id)}
                onPointerLeave={() => leave(id)}
                onClick={() => click(id)}
              >
                <path d={d} fill={fill ?? ref("face")} filter={ref("shadow")} style={{ transition: "fill 100ms" }} />
                <path d={d} fill={ref("gloss")} pointerEvents="none" />
                <path d={d} fill="none" stroke={ref("rim")} strokeWidth={1.4} pointerEvents="none" />
              </motion.g>
            );
          })}
          <circle
            data-action-id={RADIAL_CANCEL_ID}
            cx={c}
            cy={c}
            r={RING.disc}
            fill={centre.dangerDisc ? palette.fill.danger : ref("face")}
            filter={ref("shadow")}
            style={{ cursor: "pointer", transition: "fill 100ms" }}
            onPointerEnter={() => enter(RADIAL_CANCEL_ID)}
            onPointerLeave={() => leave(RADIAL_CANCEL_ID)}
            onClick={() => tarnel.clear()}
          />
        </svg>
        {paging.ids.map((id, k) => {
          const action = byId.get(id);
          const { x, y, dx, dy } = sliceLabelPoint(k, count);
          const lifted = hover === id || tarnel.armedId === id;
          const label = id === RADIAL_MORE_ID ? t(last ? "fileMenu.back" : "fileMenu.more") : (action?.label.trim() ?? "");
          return (
            <motion.div
              key={`label-${page}-${id}`}
              animate={{ x: lifted ? dx * RING.lift : 0, y: lifted ? dy * RING.lift : 0, scale: lifted ? 1.08 : 1 }}
              transition={{ type: "spring", stiffness: 500, damping: 30 }}
              style={{
                position: "absolute",
                left: x - 38,
                top: y - 22,
                width: 76,
                pointerEvents: "none",
                display: "flex",
                flexDirection: "column",
                alignItems: "center",
                gap: 2,
              }}
            >
              <SliceIcon id={id} action={action} status={tarnel.status[id]} last={last} palette={palette} />
              <span
                style={{
                  fontSize: 9.5,
                  fontWeight: 700,
                  textTransform: "uppercase",
                  lineHeight: 1.1,
                  textAlign: "center",
                  maxWidth: 76,
                  color: action?.tone === "danger" ? palette.dangerInk : palette.ink,
                  display: "-webkit-box",
                  WebkitLineClamp: 2,
                  WebkitBoxOrient: "vertical",
                  overflow: "hidden",
                }}
              >
                {label}
              </span>
            </motion.div>
          );
        })}
        <div
          style={{
            position: "absolute",
            left: c - 52,
            top: c - 52,
            width: 104,
            height: 104,
            padding: "0 10px",
            boxSizing: "border-box",
            pointerEvents: "none",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            textAlign: "center",
          }}
        >
          <AnimatePresence mode="wait">
            <motion.div
              key={`${centre.key}|${centre.title}`}
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.12 }}
              style={{ display: "flex", flexDirection: "column", alignItems: "center" }}
            >
              {centre.above && centre.subtitle && (
                <span style={{ fontSize: 11, color: palette.subInk }}>{centre.subtitle}</span>
              )}
              <span
                style={{
                  fontSize: centreFontSize(centre.title),
                  fontWeight: 700,
                  lineHeight: 1.15,
                  color: inkColour(palette, centre.ink),
                  display: "-webkit-box",
                  WebkitLineClamp: 2,
                  WebkitBoxOrient: "vertical",
                  overflow: "hidden",
                  wordBreak: "break-word",
                }}
              >
                {centre.title}
              </span>
              {!centre.above && centre.subtitle && (
                <span style={{ fontSize: 10, color: palette.subInk, marginTop: 2 }}>{centre.subtitle}</span>
              )}
            </motion.div>
          </AnimatePresence>
        </div>
      </motion.div>
    </div>
  );
}

function SliceIcon(props: {
  id: string;
  action: RingAction | undefined;
  status: "running" | "done" | "error" | undefined;
  last: boolean;
  palette: RadialPalette;
}) {
  const { id, action, status, last, palette } = props;
  const box = { width: RING.icon, height: RING.icon, display: "flex", alignItems: "center", justifyContent: "center" };
  if (status === "running")
    return (
      <span style={box}>
        <LoaderCircle size={20} color={palette.spinner} className="animate-spin" />
      </span>
    );
  if (status === "done")
    return (
      <span style={box}>
        <Check size={20} color={palette.ok} />
      </span>
    );
  if (status === "error")
    return (
      <span style={box}>
        <X size={20} color={palette.error} />
      </span>
    );
  if (id === RADIAL_MORE_ID)
    return <span style={box}>{last ? <ChevronLeft size={20} color={palette.ink} /> : <Ellipsis size={20} color={palette.ink} />}</span>;
  const colour = action?.tone === "danger" ? palette.dangerInk : palette.ink;
  if (action?.svg) return <MaskedIcon svg={action.svg} color={colour} />;
  const Icon = action?.Icon;
  return <span style={box}>{Icon ? <Icon size={20} color={colour} /> : null}</span>;
}
