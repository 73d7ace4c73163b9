// Calls to the place services with the page's own fetch: IP geolocation,
// reverse lookups and place search.
import { fetchBoundedJson } from "../../shared";
import type { ServiceHosts } from "./hosts";
import {
  addressParts,
  coordText,
  describeAddress,
  finite,
  isObject,
  stripAdminPrefix,
  text,
  uniqueTexts,
  type PlaceResult,
  type StoredLocation,
} from "./place";

export const SERVICE_TIMEOUT_MS = 6000;
// Answers of the place services: one place or address is a few kB, a search
// of 20 places with their addresses some tens.
export const PLACE_ANSWER_MAX = 64 * 1024;
export const SEARCH_ANSWER_MAX = 256 * 1024;
// The place geocoder's usage rule: at most one request a second from us.
export const GEOCODER_SPACING_MS = 1000;

function abortError(): Error {
  return new DOMException("dibatalkan", "AbortError");
}

export function getJson(url: string, signal?: AbortSignal, maxBytes = PLACE_ANSWER_MAX): Promise<unknown> {
  return fetchBoundedJson(url, { maxBytes, timeoutMs: SERVICE_TIMEOUT_MS, signal, headers: { accept: "application/json" } });
}

// Every request to the place geocoder waits its turn, one a second at most.
let geocoderFreeAt = 0;
export function resetGeocoderSpacing(): void {
  geocoderFreeAt = 0;
}
export async function geocoderJson(url: string, signal?: AbortSignal, maxBytes = PLACE_ANSWER_MAX): Promise<unknown> {
  const now = Date.now();
  const wait = Math.max(0, geocoderFreeAt - now);
  geocoderFreeAt = Math.max(now, geocoderFreeAt) + GEOCODER_SPACING_MS;
  if (wait > 0) {
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(resolve, wait);
      signal?.addEventListener("abort", () => (clearTimeout(timer), reject(abortError())), { once: true });
    });
  }
  if (signal?.aborted) throw abortError();
  return getJson(url, signal, maxBytes);
}

export async function ipLocation(hosts: ServiceHosts, now: number): Promise<StoredLocation> {
  const b = await getJson(`${hosts.ipGeolocation}/`);
  if (!isObject(b) || b.success !== true || !finite(b.latitude) || !finite(b.longitude))
    throw new Error("Lokasi jaringan tidak ditemukan");
  const lat = b.latitude;
  const lng = b.longitude;
  const address = uniqueTexts([b.city, b.region, b.country]).join(", ");
  return {
    lat,
    lng,
    city: text(b.city) ?? text(b.region) ?? coordText(lat, lng),
    address: address || coordText(lat, lng),
    source: "network",
    at: now,
  };
}

export async function reverseGeocode(hosts: ServiceHosts, lat: number, lng: number): Promise<{ city: string; address: string }> {
  try {
    const q = new URLSearchParams({
      format: "jsonv2",
      zoom: "18",
      addressdetails: "1",
      "accept-language": "id",
      lat: String(lat),
      lon: String(lng),
    });
    const b = await geocoderJson(`${hosts.placeGeocoder}/reverse?${q}`);
    if (isObject(b) && isObject(b.address)) {
      const named = describeAddress(b.address);
      if (named.city) return named;
    }
  } catch {
    // on to the second geocoder
  }
  try {
    const q = new URLSearchParams({ latitude: String(lat), longitude: String(lng), localityLanguage: "id" });
    const b = await getJson(`${hosts.reverseGeocoder}/data/reverse-geocode-client?${q}`);
    if (isObject(b)) {
      const city = text(b.locality) ?? text(b.city);
      if (city) return { city, address: uniqueTexts([b.locality, b.city, b.principalSubdivision]).join(", ") };
    }
  } catch {
    // unnamed: the coordinates stand in
  }
  return { city: coordText(lat, lng), address: coordText(lat, lng) };
}

const placeKey = (p: PlaceResult) => `${p.name.toLowerCase()}|${p.sub.toLowerCase()}`;

function dedupe(list: PlaceResult[], max: number): PlaceResult[] {
  const seen = new Set<string>();
  return list.filter((p) => !seen.has(placeKey(p)) && (seen.add(placeKey(p)), true)).slice(0, max);
}

export const mergePlaces = (a: PlaceResult[], b: PlaceResult[]) => dedupe([...a, ...b], 15);

/** Results of the place geocoder's search, named and placed. */
export function primaryResults(body: unknown, query: string): PlaceResult[] {
  if (!Array.isArray(body)) return [];
  const all = body.filter(isObject);
  const places = all.filter((r) => r.class === "place" || r.class === "boundary");
  const out: PlaceResult[] = [];
  for (const r of places.length ? places : all) {
    const address = isObject(r.address) ? r.address : {};
    const parts = addressParts(address);
    const displayParts = typeof r.display_name === "string" ? r.display_name.split(",").map((s) => s.trim()) : [];
    const name =
      stripAdminPrefix(r.name) ?? parts.local ?? parts.district ?? parts.region ?? stripAdminPrefix(displayParts[0]);
    if (!name) continue;
    const lat = Number(r.lat);
    const lng = Number(r.lon);
    if (!Number.isFinite(lat) || !Number.isFinite(lng)) continue;
    const lower = name.toLowerCase();
    const levels = [parts.local, parts.district, parts.region, parts.state];
    const at = levels.findIndex((l) => l?.toLowerCase() === lower);
    const code = text(address.country_code)?.toLowerCase();
    const country = code && code !== "id" ? text(address.country) : null;
    let sub = uniqueTexts([...(at >= 0 ? levels.slice(at + 1) : levels), country]);
    if (sub.length === 0 && lower !== parts.state?.toLowerCase()) {
      const countryName = text(address.country)?.toLowerCase();
      sub = uniqueTexts(
        displayParts
          .slice(1)
          .map((s) => stripAdminPrefix(s))
          .filter((s): s is string => !!s && !/^\d+$/.test(s) && s.toLowerCase() !== lower && s.toLowerCase() !== countryName)
          .slice(0, 3),
      );
    }
    out.push({ name, sub: sub.join(", "), lat, lng });
  }
  const unique = dedupe(out, Infinity);
  const q = query.trim().toLowerCase();
  return [...unique.filter((p) => p.name.toLowerCase() === q), ...unique.filter((p) => p.name.toLowerCase() !== q)].slice(0, 15);
}

export function secondaryResults(body: unknown): PlaceResult[] {
  const results = isObject(body) && Array.isArray(body.results) ? body.results.filter(isObject) : [];
  const out: PlaceResult[] = [];
  for (const r of results) {
    const name = text(r.name);
    if (!name || !finite(r.latitude) || !finite(r.longitude)) continue;
    out.push({ name, sub: uniqueTexts([r.admin3, r.admin2, r.admin1, r.country]).join(", "), lat: r.latitude, lng: r.longitude });
  }
  return dedupe(out, 15);
}

async function searchPrimary(hosts: ServiceHosts, query: string, indonesiaOnly: boolean, signal: AbortSignal) {
  const q = new URLSearchParams({
    q: query,
    format: "jsonv2",
    addressdetails: "1",
    limit: "20",
    dedupe: "1",
    "accept-language": "id",
  });
  if (indonesiaOnly) q.set("countrycodes", "id");
  return primaryResults(await geocoderJson(`${hosts.placeGeocoder}/search?${q}`, signal, SEARCH_ANSWER_MAX), query);
}

async function searchSecondary(hosts: ServiceHosts, query: string, signal: AbortSignal) {
  const q = `name=${encodeURIComponent(query)}&count=20&language=id&format=json`;
  return secondaryResults(await getJson(`${hosts.placeSearch}/v1/search?${q}`, signal, SEARCH_ANSWER_MAX));
}

// Page-wide answers to repeated queries, oldest out first past 40.
export const SEARCH_CACHE = new Map<string, PlaceResult[]>();
const SEARCH_CACHE_MAX = 40;

export async function searchPlaces(hosts: ServiceHosts, query: string, signal: AbortSignal): Promise<PlaceResult[]> {
  const key = query.trim().toLowerCase();
  const cached = SEARCH_CACHE.get(key);
  if (cached) return cached;
  let found: PlaceResult[] = [];
  try {
    found = await searchPrimary(hosts, query, true, signal);
    if (found.length < 6) found = mergePlaces(found, await searchPrimary(hosts, query, false, signal));
  } catch (e) {
    if (signal.aborted) throw abortError();
    void e; // keep what was found
  }
  if (found.length === 0) found = await searchSecondary(hosts, query, signal);
  if (found.length > 0) {
    if (SEARCH_CACHE.size >= SEARCH_CACHE_MAX) SEARCH_CACHE.delete(SEARCH_CACHE.keys().next().value as string);
    SEARCH_CACHE.set(key, found);
  }
  return found;
}
