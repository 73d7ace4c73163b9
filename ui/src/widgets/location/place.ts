// The stored place and its history, and the names the geocoders give it.
import { addressNames, stripAdminPrefix } from "../tracking/trackingLocation";

export type LocationSource = "default" | "gps" | "network" | "manual";

export interface StoredLocation {
  lat: number;
  lng: number;
  city: string;
  address: string;
  source: LocationSource;
  accuracy?: number;
  at: number;
}

export interface PlaceResult {
  name: string;
  sub: string;
  lat: number;
  lng: number;
}

export const LOCATION_KEY = "tarnel.location";
export const HISTORY_KEY = "tarnel.location.history";
export const HISTORY_MAX = 5;

export const DEFAULT_LOCATION: StoredLocation = {
  lat: -6.2088,
  lng: 106.8456,
  city: "Jakarta",
  address: "Jakarta, DKI Jakarta",
  source: "default",
  at: 0,
};

type Json = Record<string, unknown>;
export const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
export const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
export const text = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v.trim() : null);

export const coordText = (lat: number, lng: number) => `${lat.toFixed(4)}, ${lng.toFixed(4)}`;

/** Non-empty texts, case-insensitive repeats dropped, the first form kept. */
export function uniqueTexts(values: readonly unknown[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const v of values) {
    const s = text(v);
    if (s === null || seen.has(s.toLowerCase())) continue;
    seen.add(s.toLowerCase());
    out.push(s);
  }
  return out;
}

export const samePlace = (a: { lat: number; lng: number }, b: { lat: number; lng: number }) =>
  a.lat.toFixed(3) === b.lat.toFixed(3) && a.lng.toFixed(3) === b.lng.toFixed(3);

export function readStoredLocation(raw: string | null): StoredLocation {
  try {
    const v = raw ? (JSON.parse(raw) as unknown) : null;
    if (!isObject(v) || !finite(v.lat) || !finite(v.lng)) return DEFAULT_LOCATION;
    let city = text(v.city);
    if (city === null || city === "Lokasi saya") city = coordText(v.lat, v.lng);
    else if (!/^-?\d/.test(city)) city = city.split(", ")[0];
    const source = (["default", "gps", "network", "manual"] as const).find((s) => s === v.source) ?? "default";
    return {
      lat: v.lat,
      lng: v.lng,
      city,
      address: text(v.address) ?? city,
      source,
      ...(finite(v.accuracy) ? { accuracy: v.accuracy } : {}),
      at: finite(v.at) ? v.at : 0,
    };
  } catch {
    return DEFAULT_LOCATION;
  }
}

export function readHistory(raw: string | null): PlaceResult[] {
  try {
    const v = raw ? (JSON.parse(raw) as unknown) : null;
    if (!Array.isArray(v)) return [];
    return v
      .filter((p): p is Json => isObject(p) && typeof p.name === "string" && finite(p.lat) && finite(p.lng))
      .slice(0, HISTORY_MAX)
      .map((p) => ({ name: p.name as string, sub: typeof p.sub === "string" ? p.sub : "", lat: p.lat as number, lng: p.lng as number }));
  } catch {
    return [];
  }
}

/** The place first, the same place (to 3 decimals) once, at most five. */
export function pushHistory(history: readonly PlaceResult[], place: PlaceResult): PlaceResult[] {
  return [place, ...history.filter((p) => !samePlace(p, place))].slice(0, HISTORY_MAX);
}

export function manualLocation(place: PlaceResult, now: number): StoredLocation {
  return {
    lat: place.lat,
    lng: place.lng,
    city: place.name,
    address: place.sub ? `${place.name}, ${place.sub}` : place.name,
    source: "manual",
    at: now,
  };
}

export interface AddressParts {
  local: string | null;
  district: string | null;
  region: string | null;
  road: string | null;
  state: string | null;
}

export function addressParts(address: Json): AddressParts {
  const n = addressNames(address);
  return { local: n.village, district: n.district, region: n.regency, road: text(address.road), state: text(address.state) };
}

/** City and address of a reverse lookup's address; city empty when unnamed. */
export function describeAddress(address: Json): { city: string; address: string } {
  const p = addressParts(address);
  return {
    city: p.local ?? p.district ?? p.region ?? "",
    address: uniqueTexts([p.road, p.local, p.district, p.region, p.state]).join(", "),
  };
}

export { stripAdminPrefix };
