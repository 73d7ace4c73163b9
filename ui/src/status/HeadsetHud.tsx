// The headset notice: the picture, the name and a battery ring with its figure.
import { motion, useAnimationControls } from "framer-motion";
import { useEffect, useRef } from "react";
import { useI18n } from "../settings";
import { HEADSET_PICTURE, HEADSET_PICTURE_RATIO } from "./headsetPicture";
import { useAnimatedPercent } from "./useAnimatedPercent";

export const HEADSET_LOW_LEVEL = 20;
const RING_GREEN = "#30D158";
const RING_RED = "#FF453A";
const RING_GREY = "#8E8E93";
const R = 17.1;
const CIRC = 2 * Math.PI * R;
const EASE = [0.22, 1, 0.36, 1] as const;
const LAYOUT_SPRING = { type: "spring", stiffness: 380, damping: 29, mass: 0.9 } as const;

export interface HeadsetHudProps {
  level: number | null;
  pending?: boolean;
  name: string;
  connected?: boolean;
  compact?: boolean;
}

export function HeadsetHud({ level, pending = false, name, connected = true, compact = false }: HeadsetHudProps) {
  const { t } = useI18n();
  const known = typeof level === "number";
  const lv = known ? Math.min(100, Math.max(0, level)) : 0;
  const colour = !connected ? RING_GREY : lv <= HEADSET_LOW_LEVEL ? RING_RED : RING_GREEN;
  const liveColour = lv <= HEADSET_LOW_LEVEL ? RING_RED : RING_GREEN;
  const shownName = name.trim() || t("hud.headset.default");
  const tip = connected && known ? `${shownName}: ${lv}%` : shownName;
  const spinning = connected && pending && !known;
  const figure = useAnimatedPercent(known ? lv : null, !connected);
  const picH = compact ? 22 : 32;
  const picW = Math.round(picH * HEADSET_PICTURE_RATIO);
  const ring = compact ? 26 : 38;
  const ringLabel = !connected
    ? t("hud.headset.disconnected")
    : known
      ? t("status.battery", { percent: lv })
      : t("hud.headset.batteryUnknown");

  // A blur pulse whenever the notice switches between compact and full.
  const pulse = useAnimationControls();
  const shownForm = useRef(compact);
  useEffect(() => {
    if (shownForm.current === compact) return;
    shownForm.current = compact;
    void pulse.start({ filter: ["blur(0px)", "blur(3.5px)", "blur(0px)"], opacity: [1, 0.85, 1], transition: { duration: 0.5 } });
  }, [compact, pulse]);

  const arcTarget = (lv / 100) * CIRC;
  return (
    <motion.div animate={pulse} style={{ height: "100%" }}>
      <motion.div
        data-headset-hud={connected ? "connected" : "disconnected"}
        data-tip={tip}
        initial={false}
        animate={{
          paddingLeft: compact ? 16 : 24,
          paddingRight: compact ? 6 : 10,
        }}
        transition={LAYOUT_SPRING}
        style={{ display: "flex", alignItems: "center", gap: 12, height: "100%", color: "#fff", boxSizing: "border-box" }}
      >
        <motion.img
          src={HEADSET_PICTURE}
          alt=""
          draggable={false}
          initial={{ opacity: 0, scale: 0.85 }}
          animate={{ opacity: connected ? 1 : 0.5, scale: 1, width: picW, height: picH }}
          transition={{ type: "spring", stiffness: 420, damping: 28, delay: 0.04, width: LAYOUT_SPRING, height: LAYOUT_SPRING }}
          style={{ flex: "none" }}
        />
        <motion.div
          data-headset-text=""
          // The name and status come in from 6 px aside and a 4 px blur.
          initial={{ opacity: 0, x: 6, filter: "blur(4px)", width: compact ? 0 : "auto" }}
          animate={{ opacity: compact ? 0 : 1, width: compact ? 0 : "auto", x: 0, filter: "blur(0px)" }}
          transition={{ duration: 0.32, delay: compact ? 0 : 0.14 }}
          style={{ flex: 1, minWidth: 0, overflow: "hidden", display: "flex", flexDirection: "column" }}
        >
          <span style={{ fontSize: 11, color: "rgba(255, 255, 255, 0.55)" }}>
            {t(connected ? "hud.headset.connected" : "hud.headset.disconnected")}
          </span>
          <span
            style={{
              fontSize: 15,
              fontWeight: 600,
              color: connected ? "#fff" : "rgba(255, 255, 255, 0.7)",
              whiteSpace: "nowrap",
              overflow: "hidden",
              textOverflow: "ellipsis",
            }}
          >
            {shownName}
          </span>
        </motion.div>
        {compact && <span style={{ flex: 1 }} />}
        <motion.div
          role="img"
          aria-label={ringLabel}
          data-ring-level={known ? lv : ""}
          initial={{ opacity: 0, scale: 0.8 }}
          animate={{ opacity: 1, scale: 1, width: ring, height: ring }}
          transition={{ type: "spring", stiffness: 420, damping: 26, delay: 0.08, width: LAYOUT_SPRING, height: LAYOUT_SPRING }}
          style={{ position: "relative", flex: "none" }}
        >
          <svg viewBox="0 0 38 38" width="100%" height="100%" style={{ transform: "rotate(-90deg)" }}>
            <circle
              cx={19}
              cy={19}
              r={R}
              fill="none"
              strokeWidth={3.8}
              stroke={connected ? "#fff" : RING_GREY}
              opacity={!connected ? 0.3 : known || pending ? 0.16 : 0.22}
            />
            {spinning && (
              <motion.circle
                data-ring-spinner
                cx={19}
                cy={19}
                r={R}
                fill="none"
                stroke="#fff"
                strokeWidth={3.8}
                strokeLinecap="round"
                strokeDasharray={`${CIRC * 0.26} ${CIRC}`}
                style={{ transformOrigin: "19px 19px" }}
                animate={{ rotate: 360 }}
                transition={{ duration: 0.9, repeat: Infinity, ease: "linear" }}
              />
            )}
            {known && lv > 0 && (
              <motion.circle
                data-ring-arc={colour}
                cx={19}
                cy={19}
                r={R}
                fill="none"
                strokeWidth={3.8}
                strokeLinecap="round"
                strokeDasharray={CIRC}
                initial={connected ? { strokeDashoffset: CIRC, stroke: liveColour } : { strokeDashoffset: CIRC - arcTarget, stroke: liveColour }}
                animate={connected ? { strokeDashoffset: CIRC - arcTarget, stroke: liveColour } : { strokeDashoffset: CIRC, stroke: RING_GREY }}
                transition={connected ? { duration: 0.7, delay: 0.1, ease: EASE } : { duration: 0.8, delay: 0.35, ease: EASE }}
              />
            )}
          </svg>
          {!spinning && (
            <motion.span
              data-ring-figure
              initial={false}
              animate={{ opacity: compact || !connected ? 0 : known ? 1 : 0.5 }}
              transition={compact ? { duration: 0.12 } : connected ? { duration: 0.25, delay: 0.18 } : { duration: 0.35, delay: 0.35 }}
              style={{
                position: "absolute",
                inset: 0,
                display: "grid",
                placeItems: "center",
                color: known ? colour : "#fff",
                fontSize: lv === 100 ? 11 : 13,
                fontWeight: 600,
                fontVariantNumeric: "tabular-nums",
              }}
            >
              {known ? figure : "–"}
            </motion.span>
          )}
        </motion.div>
      </motion.div>
    </motion.div>
  );
}
