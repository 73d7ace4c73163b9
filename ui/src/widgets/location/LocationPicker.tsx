import { useEffect, useState } from "react";
import { motion } from "framer-motion";
import { Clock, Crosshair, Loader2, Search } from "lucide-react";
import { invoke } from "../../bridge";
import { useI18n } from "../../settings";
import { GLASS_PRESS_SPRING, GlassButton } from "../../shared";
import { ViewHeader } from "../menu/ViewHeader";
import { serviceHosts } from "./hosts";
import type { PlaceResult, StoredLocation } from "./place";
import { searchPlaces } from "./services";

export const SEARCH_DEBOUNCE_MS = 400;
export const SEARCH_MIN_CHARS = 3;

export interface LocationPickerProps {
  loc: StoredLocation;
  locating: boolean;
  gpsFailed: boolean;
  history: PlaceResult[];
  onGps(): void;
  onPick(place: PlaceResult): void;
  onBack(): void;
}

type Search = { state: "idle" } | { state: "waiting" } | { state: "done"; results: PlaceResult[] };

/** The age of a fix as the picker reads it. */
export function ageText(t: (k: string, v?: Record<string, number>) => string, ms: number): string {
  const minutes = Math.round(ms / 60_000);
  if (minutes < 1) return t("locate.justNow");
  if (minutes < 60) return t("locate.minAgo", { n: minutes });
  return t("locate.hourAgo", { n: Math.round(minutes / 60) });
}

export function PlaceRow({ place, recent, active, onPick }: { place: PlaceResult; recent: boolean; active: boolean; onPick(p: PlaceResult): void }) {
  return (
    <motion.button
      type="button"
      className={active ? "lg-glass" : "hover:bg-white/10"}
      whileTap={{ scale: 0.97 }}
      transition={GLASS_PRESS_SPRING}
      onClick={() => onPick(place)}
      style={{
        minHeight: 26,
        width: "100%",
        display: "flex",
        alignItems: "center",
        gap: 6,
        padding: "3px 9px",
        borderRadius: 9,
        textAlign: "left",
        background: active ? undefined : "transparent",
        border: 0,
        color: "inherit",
        cursor: "pointer",
      }}
    >
      {recent && <Clock size={11} style={{ opacity: 0.6, flex: "none" }} />}
      <span style={{ fontSize: 12, fontWeight: 700, whiteSpace: "nowrap" }}>{place.name}</span>
      {place.sub && (
        <span style={{ fontSize: 10, opacity: 0.55, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{place.sub}</span>
      )}
    </motion.button>
  );
}

export function LocationPicker({ loc, locating, gpsFailed, history, onGps, onPick }: LocationPickerProps) {
  const { t } = useI18n();
  const [query, setQuery] = useState("");
  const [search, setSearch] = useState<Search>({ state: "idle" });

  useEffect(() => {
    invoke("tarnel_focus").catch(() => {});
  }, []);

  const trimmed = query.trim();
  useEffect(() => {
    if (trimmed.length < SEARCH_MIN_CHARS) {
      setSearch({ state: "idle" });
      return;
    }
    setSearch({ state: "waiting" });
    const ctrl = new AbortController();
    const timer = setTimeout(() => {
      serviceHosts()
        .then((hosts) => searchPlaces(hosts, trimmed, ctrl.signal))
        .then(
          (results) => !ctrl.signal.aborted && setSearch({ state: "done", results }),
          () => !ctrl.signal.aborted && setSearch({ state: "done", results: [] }),
        );
    }, SEARCH_DEBOUNCE_MS);
    return () => {
      clearTimeout(timer);
      ctrl.abort();
    };
  }, [trimmed]);

  const source =
    loc.source === "gps"
      ? `GPS${loc.accuracy !== undefined ? ` ±${Math.round(loc.accuracy)} m` : ""}`
      : t("locate.networkEstimate");

  return (
    <div style={{ padding: 18, height: "100%", boxSizing: "border-box", display: "flex", flexDirection: "column", gap: 8 }}>
      <ViewHeader title={t("locate.title")} />
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <label
          className="lg-field"
          style={{ flex: 1, height: 34, borderRadius: 999, display: "flex", alignItems: "center", gap: 6, padding: "0 12px" }}
        >
          <Search size={13} style={{ opacity: 0.6 }} />
          <input
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder={t("locate.placeholder")}
            spellCheck={false}
            autoFocus
            data-testid="locate-search"
            style={{ flex: 1, background: "transparent", border: 0, outline: "none", color: "inherit", fontSize: 12 }}
          />
        </label>
        <GlassButton variant="lit" aria-label={t("locate.gpsAria")} data-tip={t("locate.gpsAria")} disabled={locating} onClick={onGps} style={{ width: 34, height: 34, borderRadius: 999, display: "grid", placeItems: "center", color: "#16181d", flex: "none" }}>
          {locating ? <Loader2 size={14} className="animate-spin" /> : <Crosshair size={14} />}
        </GlassButton>
      </div>
      <div style={{ flex: 1, minHeight: 0, overflow: "hidden", display: "flex", flexDirection: "column", gap: 2 }}>
        {search.state === "waiting" && <div style={{ fontSize: 11, opacity: 0.6 }}>{t("locate.searching")}</div>}
        {search.state === "done" &&
          (search.results.length === 0 ? (
            <div style={{ fontSize: 11, opacity: 0.7 }}>{t("locate.notFound")}</div>
          ) : (
            search.results.slice(0, 4).map((p) => <PlaceRow key={`${p.lat},${p.lng},${p.name}`} place={p} recent={false} active={false} onPick={onPick} />)
          ))}
        {search.state === "idle" && (
          <>
            {loc.source !== "manual" && (
              <div style={{ padding: "0 4px 4px" }}>
                <div style={{ fontSize: 12, fontWeight: 700 }}>{loc.city}</div>
                <div style={{ fontSize: 10, opacity: 0.6 }} data-testid="locate-source">
                  {source}
                  {loc.at ? ` · ${ageText(t, Date.now() - loc.at)}` : ""}
                </div>
                {gpsFailed ? (
                  <div style={{ fontSize: 10, color: "#F0607A" }}>{t("locate.gpsFailed")}</div>
                ) : loc.source === "gps" && (loc.accuracy ?? 0) > 1000 ? (
                  <div style={{ fontSize: 10, color: "#F5D547" }}>{t("locate.lowAccuracy")}</div>
                ) : null}
              </div>
            )}
            {history.map((p, i) => (
              <PlaceRow key={`${p.lat},${p.lng}`} place={p} recent active={i === 0 && loc.source === "manual"} onPick={onPick} />
            ))}
          </>
        )}
      </div>
    </div>
  );
}
