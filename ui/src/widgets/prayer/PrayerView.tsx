import { memo, useMemo, useRef } from "react";
import { motion } from "framer-motion";
import { Loader2, MapPin, Moon } from "lucide-react";
import { useI18n } from "../../settings";
import { PRAYER_ORDER, type PrayerDay, type PrayerKey } from "./computePrayer";
import { arcPosition, clamp01, formatCountdown, prayerSchedule, type Resolve } from "./schedule";
import { SkyScene } from "./SkyScene";
import type { SkyInputs } from "./skyEngine";
import { hex, rgbCss, skyAt, skyKeyframes, type Random, type Rgb } from "./sky";
import { formatTimeInZone, shortDateInZone } from "./timeZones";
import { useWeather } from "./useWeather";
import { snowLevel, weatherDescription } from "./weather";

export interface PrayerViewProps {
  now: Date;
  prayer: Resolve;
  tz: string;
  city: string;
  lat: number;
  lng: number;
  locating: boolean;
  estimate: boolean;
  stale: boolean;
  onLocation(): void;
  random?: Random;
}

const ARC_W = 224;
const BAR_W = 124;
const ARC_H = 46;
export const arcX = (i: number) => ((i + 0.5) * ARC_W) / 5;
export const arcY = (x: number) => {
  const n = (x - 112) / 112;
  return 42 - 30 * (1 - n * n);
};
const ARC_PATH = Array.from({ length: 57 }, (_, i) => {
  const x = (i / 56) * ARC_W;
  return `${i ? "L" : "M"}${x.toFixed(1)} ${arcY(x).toFixed(2)}`;
}).join(" ");
const SUN_LOW = hex("#ff8a4c");
const SUN_HIGH = hex("#fff2b8");

// x along the arc for a position 0..4 between the five prayers.
const posX = (p: number) => arcX(0) + (p / 4) * (arcX(4) - arcX(0));

export function PrayerView(props: PrayerViewProps) {
  const { now, prayer, tz, city, lat, lng, locating, estimate, stale, onLocation } = props;
  const { t, intl } = useI18n();
  const weather = useWeather(lat, lng);
  const snow = snowLevel(weather.code);
  const rain = snow > 0 ? 0 : weather.rain;
  const thunder = snow > 0 ? false : weather.thunder;
  const cloud = snow > 0 ? 0.8 : weather.cloud;

  const { today, next, prev } = prayerSchedule(now, tz, prayer);
  const keys = useMemo(() => skyKeyframes(today), [today.fajr.getTime(), today.isha.getTime()]); // eslint-disable-line react-hooks/exhaustive-deps
  const accent: Rgb = skyAt(keys, now.getTime()).color;

  const viewRef = useRef<HTMLDivElement>(null);
  const inputs = useRef<SkyInputs>({ day: today, rain, snow, thunder, cloud });
  inputs.current = { day: today, rain, snow, thunder, cloud };

  const progress = clamp01((now.getTime() - prev.time.getTime()) / (next.time.getTime() - prev.time.getTime()));
  const countdown = formatCountdown(next.time.getTime() - now.getTime());
  const times = PRAYER_ORDER.map((k) => today[k].getTime());
  const { pos, night } = arcPosition(now.getTime(), times);
  const trailEnd = night ? (now.getTime() < times[0] ? 0 : 4) : pos;
  const sun = rgbCss(SUN_LOW.map((c, i) => c + (SUN_HIGH[i] - c) * Math.min(1, Math.sin((Math.PI * pos) / 4) * 1.8)) as Rgb);
  const suffix = estimate ? ` · ${t("prayer.loading")}` : stale ? ` · ${t("prayer.staleLocation")}` : "";

  // The tick comes every second, but what the face shows changes about once
  // a minute: positions go in whole pixels, so most ticks render nothing.
  return (
    <div
      ref={viewRef}
      data-prayer-view=""
      style={{ position: "absolute", inset: 0, background: "#000", borderRadius: "inherit", overflow: "hidden", color: "#fff" }}
    >
      <SkyScene inputs={inputs} view={viewRef} random={props.random} />
      <PrayerFace
        date={shortDateInZone(now, tz, intl)}
        clock={formatTimeInZone(now, tz)}
        temp={weather.temp === null ? "--°C" : `${Math.round(weather.temp)}°C`}
        place={city + suffix}
        locating={locating}
        onLocation={onLocation}
        description={weatherDescription(weather.code, rain, thunder, snow, t)}
        next={next.key}
        nextTime={formatTimeInZone(next.time, tz)}
        countdown={t(countdown.key, countdown.vars)}
        barPx={Math.round(progress * BAR_W)}
        accent={rgbCss(accent)}
        trail={rgbCss(accent, 0.85)}
        ring={rgbCss(accent, 0.75)}
        trailPx={trailEnd === 4 ? ARC_W : Math.round(posX(trailEnd))}
        markerX={Math.round(posX(pos))}
        night={night}
        sun={sun}
        times={PRAYER_ORDER.map((k) => formatTimeInZone(today[k], tz)).join(" ")}
        pastCount={times.filter((time) => time <= now.getTime()).length}
      />
    </div>
  );
}

interface FaceProps {
  date: string;
  clock: string;
  temp: string;
  place: string;
  locating: boolean;
  onLocation(): void;
  description: string;
  next: PrayerKey;
  nextTime: string;
  countdown: string;
  /** The progress bar's filled width in whole pixels. */
  barPx: number;
  accent: string;
  trail: string;
  ring: string;
  trailPx: number;
  markerX: number;
  night: boolean;
  sun: string;
  /** The five times, space separated, and how many of them are past (they are in order). */
  times: string;
  pastCount: number;
}

// Only plain values come in, so an unchanged face is not rendered again.
const PrayerFace = memo(function PrayerFace(f: FaceProps) {
  const { t } = useI18n();
  const times = f.times.split(" ");
  return (
    <div style={{ position: "relative", zIndex: 1, padding: "10px 18px", height: "100%", boxSizing: "border-box" }}>
      <div style={{ height: 26, display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        <span style={{ fontSize: 13, fontWeight: 700 }}>{t("menu.app.prayer")}</span>
        <span style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 11, opacity: 0.85 }}>
          <span>{f.date}</span>
          <span style={{ fontVariantNumeric: "tabular-nums" }}>{f.clock}</span>
          <span
            data-rain-box=""
            data-testid="prayer-temp"
            style={{ padding: "1px 7px", borderRadius: 999, background: "rgba(255,255,255,0.12)", fontWeight: 600 }}
          >
            {f.temp}
          </span>
        </span>
      </div>
      <div style={{ display: "flex", flexDirection: "column", alignItems: "flex-end", gap: 1, marginTop: -2 }}>
        <button
          type="button"
          data-tip={t("prayer.changeLocation")}
          onClick={f.onLocation}
          data-testid="prayer-location"
          style={{
            maxWidth: 130,
            display: "flex",
            alignItems: "center",
            gap: 3,
            fontSize: 10,
            color: "rgba(255,255,255,0.75)",
            background: "none",
            border: 0,
            padding: 0,
            cursor: "pointer",
          }}
        >
          {f.locating ? <Loader2 size={10} className="animate-spin" /> : <MapPin size={10} />}
          <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{f.place}</span>
        </button>
        {f.description && <span style={{ fontSize: 10, color: "rgba(255,255,255,0.6)" }}>{f.description}</span>}
      </div>
      <div style={{ position: "absolute", left: 18, right: 18, bottom: 12, display: "flex", justifyContent: "space-between", alignItems: "flex-end" }}>
        <div style={{ width: BAR_W, alignSelf: "center" }}>
          <div style={{ fontSize: 10, opacity: 0.65 }}>{t("prayer.next")}</div>
          <div style={{ fontSize: 26, fontWeight: 700, lineHeight: 1.1 }} data-testid="prayer-next">
            {t(`prayer.${f.next}`)}
          </div>
          <div style={{ fontSize: 11, color: f.accent, whiteSpace: "nowrap" }}>
            {f.nextTime} · {f.countdown}
          </div>
          <div data-rain-box="" style={{ height: 2, marginTop: 5, borderRadius: 1, background: "rgba(255,255,255,0.15)" }}>
            <div style={{ width: f.barPx, height: "100%", borderRadius: 1, background: f.accent }} />
          </div>
        </div>
        <div style={{ width: ARC_W }}>
          <div style={{ position: "relative", width: ARC_W, height: ARC_H }}>
            <svg width={ARC_W} height={ARC_H} style={{ position: "absolute", inset: 0, overflow: "visible" }}>
              <path d={ARC_PATH} fill="none" stroke="rgba(255,255,255,0.28)" strokeWidth={1.8} strokeLinecap="round" strokeDasharray="0 5.5" />
              <clipPath id="prayer-trail">
                <rect x={0} y={-10} width={f.trailPx} height={ARC_H + 20} />
              </clipPath>
              <path d={ARC_PATH} fill="none" stroke={f.trail} strokeWidth={1.8} strokeLinecap="round" strokeDasharray="0 5.5" clipPath="url(#prayer-trail)" />
              {PRAYER_ORDER.map((k, i) => {
                const x = arcX(i);
                const y = arcY(x);
                if (k === f.next)
                  return (
                    <g key={k}>
                      <circle cx={x} cy={y} r={5} fill="none" stroke={f.ring} strokeWidth={1} />
                      <circle cx={x} cy={y} r={2.8} fill={f.accent} />
                    </g>
                  );
                const past = i < f.pastCount;
                return <circle key={k} cx={x} cy={y} r={2.6} fill={`rgba(255,255,255,${past ? 0.75 : 0.4})`} />;
              })}
            </svg>
            <motion.div
              data-testid="prayer-marker"
              animate={{ x: f.markerX - 15, y: arcY(f.markerX) - 15 }}
              transition={{ duration: 1, ease: "linear" }}
              style={{ position: "absolute", left: 0, top: 0, width: 30, height: 30, display: "grid", placeItems: "center" }}
            >
              {f.night ? (
                <Moon size={12} color="#e6e9ff" style={{ filter: "drop-shadow(0 0 5px rgba(205,215,255,0.8))" }} />
              ) : (
                <span style={{ width: 9, height: 9, borderRadius: "50%", background: f.sun, boxShadow: `0 0 0 2px ${f.sun}55, 0 0 10px ${f.sun}` }} />
              )}
            </motion.div>
          </div>
          <div style={{ display: "flex" }}>
            {PRAYER_ORDER.map((k, i) => {
              const isNext = k === f.next;
              const past = !isNext && i < f.pastCount;
              return (
                <div key={k} data-testid={`prayer-${k}`} style={{ flex: 1, textAlign: "center", opacity: past ? 0.5 : 1 }}>
                  <div style={{ fontSize: 9.5, fontWeight: isNext ? 700 : 500 }}>{t(`prayer.${k}`)}</div>
                  <div style={{ fontSize: 12, fontWeight: isNext ? 700 : 500, color: isNext ? f.accent : undefined, fontVariantNumeric: "tabular-nums" }}>
                    {times[i]}
                  </div>
                </div>
              );
            })}
          </div>
        </div>
      </div>
    </div>
  );
});

export type { PrayerDay };
