// The battery notices (charger connected, battery low, battery saver on)
// in their compact and expanded forms, and the headset notice.
import { motion } from "framer-motion";
import type { CSSProperties, SyntheticEvent } from "react";
import { useI18n } from "../settings";
import { BatteryGlyph } from "./BatteryGlyph";
import { HeadsetHud } from "./HeadsetHud";
import type { HudState } from "./hudState";

export const HUD_GREEN = "#4ADE80";
export const HUD_RED = "#FF5A52";
export const HUD_AMBER = "#FFCC33";
export const HUD_GREY = "#8E8E93";

const FONT =
  '-apple-system, "SF Pro Display", "SF Pro Text", "Segoe UI Variable Display", "Segoe UI Variable Text", "Segoe UI", system-ui, sans-serif';
const TITLE: CSSProperties = { fontSize: 17, fontWeight: 600, lineHeight: 1.25, letterSpacing: "-0.022em" };
const HINT: CSSProperties = { fontSize: 13, fontWeight: 500, lineHeight: 1.2, letterSpacing: "-0.01em" };
const C_TITLE: CSSProperties = { fontSize: 13, fontWeight: 600, lineHeight: 1.15, letterSpacing: "-0.012em", fontVariantNumeric: "tabular-nums" };
const C_HINT: CSSProperties = { fontSize: 10.5, fontWeight: 500, lineHeight: 1.2, letterSpacing: "0.005em", fontVariantNumeric: "tabular-nums" };
const C_CHARGING: CSSProperties = {
  fontSize: 14,
  fontWeight: 600,
  lineHeight: 1.35,
  letterSpacing: "-0.011em",
  whiteSpace: "nowrap",
  textRendering: "optimizeLegibility",
};

const TEXT_IN = {
  initial: { opacity: 0, y: 5, filter: "blur(4px)" },
  animate: { opacity: 1, y: 0, filter: "blur(0px)" },
  transition: { type: "spring", stiffness: 380, damping: 32, delay: 0.06 },
} as const;
const BADGE_IN = {
  initial: { scale: 0.78 },
  animate: { scale: 1 },
  transition: { type: "spring", stiffness: 420, damping: 26, delay: 0.1 },
} as const;

const stop = (e: SyntheticEvent) => e.stopPropagation();

export interface BatteryHudProps {
  hud: HudState;
  onTap(): void;
  compact: boolean;
}

export function BatteryHud({ hud, onTap, compact }: BatteryHudProps) {
  const { t } = useI18n();
  const guard = {
    onPointerDown: stop,
    onPointerUp: stop,
    onClick: stop,
    onContextMenu: (e: SyntheticEvent) => e.preventDefault(),
  };
  const root: CSSProperties = { height: "100%", width: "100%", color: "#fff", fontFamily: FONT, boxSizing: "border-box" };

  if (hud.kind === "headset")
    return (
      <div {...guard} style={root} data-battery-hud="headset">
        <HeadsetHud level={hud.level ?? null} pending={hud.pending} name={hud.name ?? ""} connected={hud.connected !== false} compact={compact} />
      </div>
    );

  const percent = Math.round(hud.percent);
  if (hud.kind === "charging")
    return (
      <div
        {...guard}
        data-battery-hud="charging"
        style={{ ...root, display: "flex", alignItems: "center", justifyContent: "space-between", padding: compact ? "0 14px 0 16px" : "0 28px" }}
      >
        <motion.span {...TEXT_IN} style={compact ? C_CHARGING : TITLE}>
          {t("hud.charging")}
        </motion.span>
        <motion.span {...BADGE_IN} style={{ display: "flex", alignItems: "center", gap: compact ? 6 : 10 }}>
          <span style={{ ...(compact ? { ...C_CHARGING, fontVariantNumeric: "tabular-nums" } : TITLE), color: HUD_GREEN }}>{percent}%</span>
          <BatteryGlyph percent={percent} fill={HUD_GREEN} width={compact ? 26 : 42} charging bolt />
        </motion.span>
      </div>
    );

  const low = hud.kind === "low";
  const hint = t(low ? "hud.lowHint" : "hud.saverHint");
  const accent = low ? HUD_RED : HUD_AMBER;
  const badge = compact ? { w: 48, h: 26, glyph: 28 } : { w: 106, h: 60, glyph: 46 };
  return (
    <motion.button
      type="button"
      {...guard}
      onClick={(e) => {
        e.stopPropagation();
        if (low) onTap();
      }}
      disabled={!low}
      aria-label={hint}
      data-tip={hint}
      data-battery-hud={hud.kind}
      whileTap={low ? { scale: 0.985 } : undefined}
      style={{
        ...root,
        display: "flex",
        alignItems: "center",
        justifyContent: "space-between",
        gap: 12,
        border: "none",
        background: "transparent",
        padding: compact ? "0 6px 0 16px" : "0 16px 0 32px",
        cursor: low ? "pointer" : "default",
        textAlign: "start",
      }}
    >
      <motion.span {...TEXT_IN} style={{ display: "flex", flexDirection: "column", gap: compact ? 0 : 4, minWidth: 0 }}>
        <span style={compact ? C_TITLE : TITLE}>{t("hud.battery", { percent })}</span>
        <span style={{ ...(compact ? C_HINT : HINT), color: low ? HUD_GREY : HUD_AMBER, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
          {hint}
        </span>
      </motion.span>
      <motion.span
        {...BADGE_IN}
        style={{
          flex: "none",
          width: badge.w,
          height: badge.h,
          borderRadius: badge.h / 2,
          display: "grid",
          placeItems: "center",
          background: low ? "rgba(255, 69, 58, 0.30)" : HUD_AMBER,
        }}
      >
        <BatteryGlyph
          percent={percent}
          fill={accent}
          track={low ? "#2A0808" : "#17120A"}
          trackOpacity={low ? 0.7 : 1}
          nub={low ? accent : "#17120A"}
          inset
          width={badge.glyph}
        />
      </motion.span>
    </motion.button>
  );
}
