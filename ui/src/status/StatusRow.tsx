// The status row at the top of the quick menu's home view: clock, date,
// Bluetooth and Wi-Fi chips and the battery.
import { AnimatePresence, motion } from "framer-motion";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useI18n } from "../settings";
import { BatteryGlyph } from "./BatteryGlyph";
import { BLUETOOTH_ICON, WIFI_ICON } from "./icons";
import { BATTERY_GREEN, batteryTileColour, bluetoothLabel, type BatteryStatus, type RadioState } from "./types";
import { useMinuteClock } from "./useMinuteClock";

const EASE_OUT = [0.22, 1, 0.36, 1] as const;
export const LABEL_SHOW_MS = 2000;
const CHIP_EXIT = { opacity: 0, scale: 0.8 };
// The name itself may take 78 px; the gap from the icon comes on top.
const LABEL_MAX_WIDTH = 78;
const LABEL_GAP = 5;

function longDate(d: Date, locale: string): string {
  return d.toLocaleDateString(locale, { weekday: "long", day: "numeric", month: "long", year: "numeric" });
}

export function ClockChip() {
  const now = useMinuteClock();
  const { intl } = useI18n();
  const two = (n: number) => String(n).padStart(2, "0");
  return (
    <span data-tip={longDate(now, intl)} style={{ fontSize: 13, fontWeight: 600, fontVariantNumeric: "tabular-nums" }}>
      {two(now.getHours())}
      <span style={{ opacity: 0.5 }}>:</span>
      {two(now.getMinutes())}
    </span>
  );
}

export function DateChip() {
  const now = useMinuteClock();
  const { intl } = useI18n();
  const weekday = now.toLocaleDateString(intl, { weekday: "short" });
  const dayMonth = now.toLocaleDateString(intl, { day: "numeric", month: "short" });
  return (
    <span data-tip={longDate(now, intl)} style={{ fontSize: 12, fontWeight: 500, opacity: 0.8, whiteSpace: "nowrap" }}>
      {weekday} {dayMonth}
    </span>
  );
}

export interface RadioChipProps {
  icon: string;
  label: string;
  dim: boolean;
  introDelay?: number;
}

export function RadioChip({ icon, label, dim, introDelay = 450 }: RadioChipProps) {
  const [intro, setIntro] = useState(false);
  const [hover, setHover] = useState(false);
  // The name's time counts from when it opens, not from the mount: a page
  // held up past both moments (a slow machine opening the menu) would
  // otherwise open and shut it in one go, and it would never show.
  useEffect(() => {
    if (!label) return;
    let hide: ReturnType<typeof setTimeout> | undefined;
    const show = setTimeout(() => {
      setIntro(true);
      hide = setTimeout(() => setIntro(false), LABEL_SHOW_MS);
    }, introDelay);
    return () => {
      clearTimeout(show);
      clearTimeout(hide);
      setIntro(false);
    };
  }, [label, introDelay]);
  const open = label !== "" && (intro || hover);
  // The open width is the name's own (with its gap, at most the cap),
  // measured here rather than left to the animation's "auto": the web view
  // measured that as nothing when the name opened while the menu was still
  // coming in, and the name stayed shut or cut. One pixel more keeps a
  // width that rounds down from the ellipsis. Measured again as it opens,
  // so the width is the one the page lays the name out at then.
  const text = useRef<HTMLSpanElement>(null);
  const [openWidth, setOpenWidth] = useState(0);
  useLayoutEffect(() => {
    setOpenWidth(Math.min(LABEL_GAP + LABEL_MAX_WIDTH, (text.current?.scrollWidth ?? 0) + 1));
  }, [label, open]);
  return (
    <motion.span
      layout
      data-radio-chip
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
      initial={{ opacity: 0, scale: 0.8 }}
      animate={{ opacity: dim ? 0.55 : 1, scale: 1 }}
      exit={CHIP_EXIT}
      transition={{ type: "spring", stiffness: 520, damping: 30 }}
      style={{ display: "inline-flex", alignItems: "center", height: 24, minWidth: 0, flexShrink: 1 }}
    >
      <img src={icon} alt="" width={13} height={13} style={{ filter: "invert(1)", flex: "none" }} />
      <motion.span
        initial={false}
        animate={open ? { width: openWidth, opacity: 1, filter: "blur(0px)" } : { width: 0, opacity: 0, filter: "blur(4px)" }}
        transition={
          open
            ? { width: { type: "spring", stiffness: 300, damping: 34, mass: 1 }, default: { duration: 0.34, delay: 0.05, ease: EASE_OUT } }
            : { width: { type: "spring", stiffness: 150, damping: 24.5, mass: 1 }, default: { duration: 0.45, ease: "easeInOut" } }
        }
        style={{ overflow: "hidden", display: "inline-block", maxWidth: LABEL_GAP + LABEL_MAX_WIDTH, minWidth: 0 }}
      >
        <motion.span
          ref={text}
          animate={{ x: open ? 0 : 8 }}
          transition={{ duration: 0.34, ease: EASE_OUT }}
          style={{
            display: "block",
            paddingLeft: LABEL_GAP,
            fontSize: 12,
            fontWeight: 500,
            whiteSpace: "nowrap",
            overflow: "hidden",
            textOverflow: "ellipsis",
            maxWidth: "100%",
          }}
        >
          {label}
        </motion.span>
      </motion.span>
    </motion.span>
  );
}

export function BatteryTile({ battery }: { battery: BatteryStatus }) {
  const { t } = useI18n();
  const powered = battery.charging || battery.plugged;
  const colour = batteryTileColour(battery);
  const percent = Math.round(battery.percent);
  const tip = t(battery.charging ? "status.battery.charging" : "status.battery", { percent });
  return (
    <motion.span
      layout
      data-battery-tile
      data-tip={tip}
      initial={{ opacity: 0, scale: 0.8 }}
      animate={{ opacity: 1, scale: 1 }}
      exit={CHIP_EXIT}
      style={{ display: "inline-flex", alignItems: "center", gap: 5, color: colour, height: 24, flex: "none" }}
    >
      <span style={{ fontSize: 12, fontWeight: 600, fontVariantNumeric: "tabular-nums" }}>{percent}%</span>
      <BatteryGlyph
        percent={battery.percent}
        fill={colour}
        track={powered ? BATTERY_GREEN : colour}
        charging={battery.charging}
        bolt={powered}
        clipId="tarnel-battery-body"
      />
    </motion.span>
  );
}

export interface StatusRowProps {
  battery: BatteryStatus;
  radios: RadioState;
}

// Equal outer columns keep the date in the middle while the chips fit in
// half of what is left; a name that needs more widens its side (the date
// moves aside) instead of being cut to a letter or two with its icon
// squeezed: both names and the battery fit at the quick menu's width.
const STATUS_COLUMNS = "minmax(max-content, 1fr) auto minmax(max-content, 1fr)";

export function StatusRow({ battery, radios }: StatusRowProps) {
  const wifiLabel = radios.ssid ?? "";
  const btLabel = bluetoothLabel(radios.bluetoothConnected);
  return (
    <div
      data-status-row
      style={{ display: "grid", gridTemplateColumns: STATUS_COLUMNS, columnGap: 8, alignItems: "center", height: 24, color: "#fff" }}
    >
      <div style={{ justifySelf: "start" }}>
        <ClockChip />
      </div>
      <DateChip />
      <div style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 8, minWidth: 0 }}>
        <AnimatePresence initial={false}>
          {radios.bluetoothOn && (
            <RadioChip
              key="bt"
              icon={BLUETOOTH_ICON}
              label={btLabel}
              dim={radios.bluetoothConnected.length === 0}
              introDelay={radios.wifiOn && wifiLabel ? 3050 : 450}
            />
          )}
          {radios.wifiOn && <RadioChip key="wifi" icon={WIFI_ICON} label={wifiLabel} dim={!radios.ssid} />}
          {battery.present && <BatteryTile key="battery" battery={battery} />}
        </AnimatePresence>
      </div>
    </div>
  );
}
