// One loopback server standing in for every service of the prayer view: IP
// geolocation, both geocoders, the prayer-times calendar and the forecast.
// Each answers with CORS headers, as the public services do.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface StubState {
  weatherCode: number;
  precipitation: number;
  /** "endless": a body that never ends (ended here after ENDLESS_MAX_MS). */
  calendar: "ok" | "fail" | "stall" | "endless";
  /** Each endless calendar answer: bytes sent, whether the stub ended it, and whether and when the connection closed. */
  endless: { sent: number; ended: boolean; closed: boolean; at: number }[];
  /** Where the IP service says we are. */
  ip: { lat: number; lng: number; city: string };
  /** Paths asked for, with the time they arrived (ms). */
  log: { path: string; at: number }[];
}

const TIMES = ["03:58 (WIB)", "05:16 (WIB)", "11:39 (WIB)", "15:05 (WIB)", "17:55 (WIB)", "19:10 (WIB)"];

function month(year: number, m: number) {
  const days = new Date(Date.UTC(year, m, 0)).getUTCDate();
  return {
    code: 200,
    data: Array.from({ length: days }, (_, i) => ({
      timings: Object.fromEntries(["Fajr", "Sunrise", "Dhuhr", "Asr", "Maghrib", "Isha"].map((k, j) => [k, TIMES[j]])),
      date: { gregorian: { day: String(i + 1).padStart(2, "0") } },
      meta: { timezone: "Asia/Jakarta" },
    })),
  };
}

const SEARCH = [
  {
    class: "boundary",
    name: "Kabupaten Bogor",
    display_name: "Kabupaten Bogor, Jawa Barat, Indonesia",
    address: { county: "Kabupaten Bogor", state: "Jawa Barat", country: "Indonesia", country_code: "id" },
    lat: "-6.5950",
    lon: "106.8166",
  },
  {
    class: "place",
    name: "Bogor Tengah",
    display_name: "Bogor Tengah, Kota Bogor, Jawa Barat, Indonesia",
    address: { city_district: "Bogor Tengah", city: "Bogor", state: "Jawa Barat", country: "Indonesia", country_code: "id" },
    lat: "-6.5971",
    lon: "106.7990",
  },
];

// An endless body stops by itself here at the latest, so a client that never
// gives up cannot keep the test's server busy.
export const ENDLESS_MAX_MS = 60_000;
const ENDLESS_CHUNK = Buffer.alloc(64 * 1024, " ");
// Sent no faster than a fast home line: what arrives past the page's bound
// then tells how long the cancel took to get through, not how fast loopback
// copies. Well under what the web process relays on a busy machine: a body
// faster than that keeps the cancel from getting through at all
// (docs/engine-notes.md, the shared fetch worker).
export const ENDLESS_BYTES_PER_SECOND = 16 * 1024 ** 2;

/** Writes JSON-looking text for as long as the client reads it. */
function endless(req: IncomingMessage, res: ServerResponse, state: StubState) {
  const record = { sent: 0, ended: false, closed: false, at: 0 };
  state.endless.push(record);
  const started = Date.now();
  res.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*" });
  res.write("[");
  const pump = () => {
    while (!record.closed) {
      const elapsed = Date.now() - started;
      if (elapsed > ENDLESS_MAX_MS) {
        record.ended = true;
        return void res.end("]");
      }
      if (record.sent > (ENDLESS_BYTES_PER_SECOND * elapsed) / 1000) return void setTimeout(pump, 10);
      record.sent += ENDLESS_CHUNK.length;
      if (!res.write(ENDLESS_CHUNK)) return;
    }
  };
  res.on("drain", pump);
  req.socket.once("close", () => {
    record.closed = true;
    record.at = Date.now();
  });
  pump();
}

export async function startStubs(): Promise<{ url: string; state: StubState; close(): Promise<void> }> {
  const state: StubState = {
    weatherCode: 0,
    precipitation: 0,
    calendar: "ok",
    ip: { lat: -6.4, lng: 106.82, city: "Depok" },
    log: [],
    endless: [],
  };
  const server: Server = createServer((req, res) => {
    const u = new URL(req.url ?? "/", "http://x");
    state.log.push({ path: u.pathname + u.search, at: Date.now() });
    const json = (status: number, body: unknown) => {
      res.writeHead(status, { "content-type": "application/json", "access-control-allow-origin": "*" });
      res.end(JSON.stringify(body));
    };
    const p = u.pathname;
    if (p === "/") return json(200, { success: true, latitude: state.ip.lat, longitude: state.ip.lng, city: state.ip.city, region: "Jawa Barat", country: "Indonesia" });
    if (p === "/search") return json(200, u.searchParams.get("countrycodes") === "id" ? SEARCH : []);
    if (p === "/reverse") return json(200, { address: { city: "Jakarta Pusat", state: "DKI Jakarta", country: "Indonesia" } });
    if (p === "/data/reverse-geocode-client") return json(200, { locality: "Menteng", city: "Jakarta", principalSubdivision: "DKI Jakarta" });
    if (p === "/v1/search") return json(200, { results: [] });
    const cal = /^\/v1\/calendar\/(\d+)\/(\d+)$/.exec(p);
    if (cal) {
      if (state.calendar === "stall") return; // never answers; the page's time-out ends it
      if (state.calendar === "fail") return json(503, {});
      if (state.calendar === "endless") return endless(req, res, state);
      return json(200, month(Number(cal[1]), Number(cal[2])));
    }
    if (p === "/v1/forecast")
      return json(200, { current: { temperature_2m: 27.6, weather_code: state.weatherCode, precipitation: state.precipitation, cloud_cover: 40 } });
    json(404, {});
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    url,
    state,
    close: () => new Promise((r) => (server.closeAllConnections(), server.close(() => r()))),
  };
}

// The services' paths do not overlap, so one host serves as all of them.
/** The `web_services` reply pointing every service at the stub. */
export function stubServices(url: string) {
  return {
    analyticsHost: null,
    ipGeolocation: url,
    placeGeocoder: url,
    reverseGeocoder: url,
    placeSearch: url,
    prayerCalendar: url,
    weather: url,
  };
}

/** The same, as the executable's environment. */
export function stubEnvironment(url: string): Record<string, string> {
  const hosts = ["IP_GEOLOCATION", "PLACE_GEOCODER", "REVERSE_GEOCODER", "PLACE_SEARCH", "PRAYER_CALENDAR", "WEATHER"];
  return Object.fromEntries(hosts.map((h) => [`TARNEL_${h}_HOST`, url]));
}
