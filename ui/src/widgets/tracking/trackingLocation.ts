// Works out the user's approximate place for the usage heartbeat: a stored
// place or a browser fix named by the reverse geocoder, else an IP estimate.
// Everything outside (fetch, storage, clock, geolocation) comes in through
// `TrackingDeps`, so the order of the sources can be checked without a browser.

export interface TrackingLocation {
  lat: number | null;
  lng: number | null;
  country: string | null;
  countryCode: string | null;
  province: string | null;
  regency: string | null;
  district: string | null;
  village: string | null;
  source: "gps" | "manual" | "ip";
}

export interface TrackingServices {
  /** Base address of the IP geolocation service. */
  ipGeolocation: string;
  /** Base address of the place geocoder (reverse lookups). */
  placeGeocoder: string;
}

export interface TrackingDeps {
  services: TrackingServices;
  /** GET as JSON; rejects on a network error, a non-OK status or the time-out. */
  fetchJson(url: string, timeoutMs: number): Promise<unknown>;
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  now(): number;
  sleep(ms: number): Promise<void>;
  /** The browser's current position (low accuracy); rejects when there is none. */
  currentPosition(): Promise<{ lat: number; lng: number }>;
}

export const TRACK_GEO_KEY = "tarnel.track.geo";
export const STORED_PLACE_KEY = "tarnel.location";
export const TRACK_GEO_MAX_AGE_MS = 604_800_000;
export const SERVICE_TIMEOUT_MS = 6000;
export const REVERSE_RETRY_MS = 1500;
export const GEOLOCATION_TIMEOUT_MS = 15_000;
export const GEOLOCATION_MAX_AGE_MS = 600_000;

export const round2 = (v: number) => Math.round(v * 100) / 100;

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// A whole word: "Desaku" is a name, not "Desa" and "ku".
const ADMIN_PREFIX = /^(?:(?:kabupaten|kecamatan|desa|kelurahan)(?:\s+|$)|(?:kab|kec)\.\s*)/i;

/** Drops one leading administrative word; nothing for an empty result. */
export function stripAdminPrefix(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const out = value.trim().replace(ADMIN_PREFIX, "").trim();
  return out === "" ? null : out;
}

const firstOf = (address: Json, keys: string[]) => {
  for (const k of keys) {
    const v = text(address[k]);
    if (v !== null) return v;
  }
  return null;
};

/** Regency, district and village of a reverse geocoder's address. */
export function addressNames(address: Json): { regency: string | null; district: string | null; village: string | null } {
  let region = firstOf(address, ["city", "county", "regency"]);
  let district = firstOf(address, ["city_district", "municipality", "district", "subdistrict"]);
  const town = text(address.town);
  if (town !== null) {
    if (region !== null && district === null) district = town;
    else if (region === null) region = town;
  }
  const village = firstOf(address, ["village", "suburb", "hamlet", "neighbourhood", "quarter"]);
  return { regency: stripAdminPrefix(region), district: stripAdminPrefix(district), village: stripAdminPrefix(village) };
}

function reverseUrl(base: string, lat: number, lng: number): string {
  const q = new URLSearchParams({
    format: "jsonv2",
    zoom: "14",
    addressdetails: "1",
    "accept-language": "id",
    lat: String(lat),
    lon: String(lng),
  });
  return `${base.replace(/\/+$/, "")}/reverse?${q}`;
}

async function reverseOnce(deps: TrackingDeps, lat: number, lng: number): Promise<TrackingLocation | null> {
  const body = await deps.fetchJson(reverseUrl(deps.services.placeGeocoder, lat, lng), SERVICE_TIMEOUT_MS);
  const address = isObject(body) && isObject(body.address) ? body.address : null;
  if (!address || text(address.country) === null) return null;
  const code = text(address.country_code);
  return {
    lat,
    lng,
    country: text(address.country),
    countryCode: code === null ? null : code.toUpperCase(),
    province: text(address.state),
    ...addressNames(address),
    source: "gps",
  };
}

interface GeoCacheEntry {
  key: string;
  at: number;
  loc: TrackingLocation;
}

function readGeoCache(deps: TrackingDeps, key: string): TrackingLocation | null {
  try {
    const raw = deps.storage?.getItem(TRACK_GEO_KEY);
    if (!raw) return null;
    const entry = JSON.parse(raw) as Partial<GeoCacheEntry>;
    if (entry.key !== key || !finite(entry.at) || !isObject(entry.loc)) return null;
    if (deps.now() - entry.at >= TRACK_GEO_MAX_AGE_MS) return null;
    return entry.loc as unknown as TrackingLocation;
  } catch {
    return null;
  }
}

/**
 * Names a position already rounded to 0.01°: from the 7-day cache for the
 * same position, else the reverse geocoder, tried twice 1.5 s apart.
 */
export async function namePosition(deps: TrackingDeps, lat: number, lng: number): Promise<TrackingLocation | null> {
  const key = `${lat},${lng}`;
  const cached = readGeoCache(deps, key);
  if (cached) return cached;
  let loc = await reverseOnce(deps, lat, lng).catch(() => null);
  if (!loc) {
    await deps.sleep(REVERSE_RETRY_MS);
    loc = await reverseOnce(deps, lat, lng).catch(() => null);
  }
  if (loc) {
    try {
      deps.storage?.setItem(TRACK_GEO_KEY, JSON.stringify({ key, at: deps.now(), loc } satisfies GeoCacheEntry));
    } catch {
      // a full or missing storage only costs a lookup next time
    }
  }
  return loc;
}

/** The place the location picker stored, when the user or GPS chose it. */
function storedPlace(deps: TrackingDeps): { lat: number; lng: number; source: "gps" | "manual" } | null {
  try {
    const raw = deps.storage?.getItem(STORED_PLACE_KEY);
    if (!raw) return null;
    const place = JSON.parse(raw) as Json;
    if (!isObject(place) || !finite(place.lat) || !finite(place.lng)) return null;
    if (place.source !== "gps" && place.source !== "manual") return null;
    return { lat: place.lat, lng: place.lng, source: place.source };
  } catch {
    return null;
  }
}

async function ipEstimate(deps: TrackingDeps): Promise<TrackingLocation | null> {
  const body = await deps.fetchJson(`${deps.services.ipGeolocation.replace(/\/+$/, "")}/`, SERVICE_TIMEOUT_MS);
  if (!isObject(body) || body.success !== true) return null;
  return {
    lat: finite(body.latitude) ? round2(body.latitude) : null,
    lng: finite(body.longitude) ? round2(body.longitude) : null,
    country: text(body.country),
    countryCode: text(body.country_code),
    province: text(body.region),
    regency: text(body.city),
    district: null,
    village: null,
    source: "ip",
  };
}

/**
 * The stored place first, then a browser fix when location is granted, then
 * the IP estimate; null when none of them gives a place.
 */
export async function estimateLocation(deps: TrackingDeps, granted: boolean): Promise<TrackingLocation | null> {
  const place = storedPlace(deps);
  if (place) {
    const named = await namePosition(deps, round2(place.lat), round2(place.lng));
    if (named) return { ...named, source: place.source };
  }
  if (granted) {
    try {
      const fix = await deps.currentPosition();
      const named = await namePosition(deps, round2(fix.lat), round2(fix.lng));
      if (named) return { ...named, source: "gps" };
    } catch {
      // no fix: the network estimate follows
    }
  }
  return ipEstimate(deps).catch(() => null);
}
