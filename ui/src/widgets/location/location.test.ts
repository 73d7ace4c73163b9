import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_HOSTS } from "./hosts";
import { DEFAULT_LOCATION, manualLocation, pushHistory, readHistory, readStoredLocation, describeAddress, type PlaceResult } from "./place";
import { SEARCH_CACHE, ipLocation, mergePlaces, primaryResults, resetGeocoderSpacing, searchPlaces, secondaryResults } from "./services";
import { refreshPlan } from "./useLocation";

const NOW = Date.UTC(2025, 5, 1, 12);
const MIN = 60_000;

describe("refreshPlan: what opening the menu does", () => {
  const loc = (source: "default" | "gps" | "network" | "manual", age: number) => ({ ...DEFAULT_LOCATION, source, at: source === "default" ? 0 : NOW - age });
  it.each([
    ["the default, permission denied (always older than 30 min)", loc("default", 0), "denied", "network"],
    ["a network place of 31 min, denied", loc("network", 31 * MIN), "denied", "network"],
    ["a network place of 10 min, denied", loc("network", 10 * MIN), "denied", "none"],
    ["a manual place, granted", loc("manual", 600 * MIN), "granted", "none"],
    ["a manual place, denied", loc("manual", 600 * MIN), "denied", "none"],
    ["a GPS fix of 1 min, granted", loc("gps", 1 * MIN), "granted", "none"],
    ["a GPS fix of 3 min, granted", loc("gps", 3 * MIN), "granted", "gps"],
    ["the default, prompt", loc("default", 0), "prompt", "gps"],
    ["a network place, no permission interface", loc("network", 1 * MIN), null, "gps"],
  ] as const)("%s -> %s", (_, l, perm, want) => {
    expect(refreshPlan(l, perm, NOW)).toBe(want);
  });
});

describe("the stored place", () => {
  it.each([
    ["missing", null, DEFAULT_LOCATION],
    ["unreadable", "{", DEFAULT_LOCATION],
    ["without coordinates", JSON.stringify({ city: "X" }), DEFAULT_LOCATION],
  ])("%s gives the default", (_, raw, want) => {
    expect(readStoredLocation(raw)).toEqual(want);
  });

  it.each([
    ["Jakarta Selatan, DKI Jakarta", "Jakarta Selatan"],
    ["Lokasi saya", "-6.2000, 106.8000"],
    [undefined, "-6.2000, 106.8000"],
    ["-6.2000, 106.8000", "-6.2000, 106.8000"],
  ])("city %j reads %j", (city, want) => {
    expect(readStoredLocation(JSON.stringify({ lat: -6.2, lng: 106.8, city, source: "gps", at: 5 })).city).toBe(want);
  });

  it("keeps at most five history entries, valid ones only", () => {
    const raw = JSON.stringify([{ name: "A", lat: 1, lng: 1 }, { name: 3, lat: 1, lng: 1 }, { name: "B", lat: "x", lng: 1 }, ...[1, 2, 3, 4, 5].map((i) => ({ name: `P${i}`, sub: "", lat: i, lng: i }))]);
    expect(readHistory(raw).map((p) => p.name)).toEqual(["A", "P1", "P2", "P3", "P4"]);
  });

  it("puts a pick first, once per place to 3 decimals, pushing the sixth out", () => {
    const p = (name: string, lat: number): PlaceResult => ({ name, sub: "", lat, lng: 100 });
    let h = [1, 2, 3, 4, 5].map((i) => p(`P${i}`, i));
    h = pushHistory(h, p("P3 again", 3.0004));
    expect(h.map((x) => x.name)).toEqual(["P3 again", "P1", "P2", "P4", "P5"]);
    h = pushHistory(h, p("P6", 6));
    expect(h.map((x) => x.name)).toEqual(["P6", "P3 again", "P1", "P2", "P4"]);
    expect(pushHistory(h, p("near P6", 6.0006)).map((x) => x.name)).toContain("P6"); // 6.001 is another place
  });

  it("stores a pick as a manual place named by its name and context", () => {
    expect(manualLocation({ name: "Bogor", sub: "Jawa Barat", lat: -6.6, lng: 106.8 }, NOW)).toEqual({
      lat: -6.6, lng: 106.8, city: "Bogor", address: "Bogor, Jawa Barat", source: "manual", at: NOW,
    });
  });

  it("names a reverse lookup by its smallest level, without administrative words", () => {
    expect(
      describeAddress({ road: "Jl. Sudirman", village: "Desa Karet", city_district: "Kecamatan Setiabudi", city: "Jakarta Selatan", state: "DKI Jakarta" }),
    ).toEqual({ city: "Karet", address: "Jl. Sudirman, Karet, Setiabudi, Jakarta Selatan, DKI Jakarta" });
    expect(describeAddress({ town: "Cibinong", county: "Kabupaten Bogor" })).toEqual({ city: "Cibinong", address: "Cibinong, Bogor" });
  });
});

// The place geocoder's search answer, trimmed to what is read.
const nominatim = (name: string, extra: Record<string, unknown> = {}) => ({
  class: "boundary",
  name,
  display_name: `${name}, Jawa Barat, Indonesia`,
  address: { county: name, state: "Jawa Barat", country: "Indonesia", country_code: "id" },
  lat: "-6.6",
  lon: "106.8",
  ...extra,
});

describe("search results", () => {
  it("drops the Kabupaten prefix and lists a place once", () => {
    const got = primaryResults([nominatim("Kabupaten Bogor"), nominatim("Kabupaten Bogor"), { class: "highway", name: "Jalan Bogor", lat: "1", lon: "1" }], "bogor");
    expect(got).toEqual([{ name: "Bogor", sub: "Jawa Barat", lat: -6.6, lng: 106.8 }]);
  });

  it("puts exact name matches first and names a foreign country", () => {
    const got = primaryResults(
      [
        nominatim("Bogorodsk", { address: { town: "Bogorodsk", state: "Nizhny Novgorod", country: "Russia", country_code: "ru" } }),
        nominatim("Bogor"),
        { class: "place", name: "", display_name: "Kecamatan Tanah Sareal, 16161, Bogor, Indonesia", address: { country: "Indonesia" }, lat: "-6.5", lon: "106.7" },
        nominatim("Nowhere", { lat: "x" }),
      ],
      "Bogor",
    );
    expect(got.map((p) => [p.name, p.sub])).toEqual([
      ["Bogor", "Jawa Barat"],
      ["Bogorodsk", "Nizhny Novgorod, Russia"],
      ["Tanah Sareal", "Bogor"],
    ]);
  });

  it("merges with the first list first, repeats removed, at most 15", () => {
    const p = (name: string, sub = "") => ({ name, sub, lat: 0, lng: 0 });
    const many = Array.from({ length: 20 }, (_, i) => p(`W${i}`));
    const merged = mergePlaces([p("Bogor", "Jawa Barat")], [p("bogor", "jawa barat"), ...many]);
    expect(merged).toHaveLength(15);
    expect(merged[0].name).toBe("Bogor");
    expect(merged[1].name).toBe("W0");
  });

  it("reads the second geocoder's results with their levels", () => {
    expect(
      secondaryResults({ results: [{ name: "Ubud", admin3: "Ubud", admin2: "Gianyar", admin1: "Bali", country: "Indonesia", latitude: -8.5, longitude: 115.26 }, { name: "x" }] }),
    ).toEqual([{ name: "Ubud", sub: "Ubud, Gianyar, Bali, Indonesia", lat: -8.5, lng: 115.26 }]);
  });
});

describe("searchPlaces over stubbed services", () => {
  const fetchMock = vi.fn();
  beforeEach(() => {
    SEARCH_CACHE.clear();
    resetGeocoderSpacing();
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    vi.stubGlobal("fetch", fetchMock);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    fetchMock.mockReset();
  });
  const ok = (body: unknown) => Promise.resolve(new Response(JSON.stringify(body), { status: 200 }));

  it("searches Indonesia, then worldwide a second later, then caches the answer", async () => {
    fetchMock.mockImplementationOnce(() => ok([nominatim("Bogor")])).mockImplementationOnce(() => ok([nominatim("Bogorodsk")]));
    const search = searchPlaces(DEFAULT_HOSTS, "Bogor", new AbortController().signal);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(String(fetchMock.mock.calls[0][0])).toContain("countrycodes=id");
    await vi.advanceTimersByTimeAsync(999);
    expect(fetchMock).toHaveBeenCalledTimes(1); // the geocoder's one-a-second rule
    await vi.advanceTimersByTimeAsync(1);
    expect((await search).map((p) => p.name)).toEqual(["Bogor", "Bogorodsk"]);
    expect(String(fetchMock.mock.calls[1][0])).not.toContain("countrycodes");
    expect(await searchPlaces(DEFAULT_HOSTS, "  bogor ", new AbortController().signal)).toHaveLength(2);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("asks the second geocoder when the first finds nothing or fails", async () => {
    fetchMock
      .mockImplementationOnce(() => Promise.resolve(new Response("", { status: 503 })))
      .mockImplementationOnce(() => ok({ results: [{ name: "Ubud", admin1: "Bali", latitude: -8.5, longitude: 115.26 }] }));
    const got = await searchPlaces(DEFAULT_HOSTS, "Ubud", new AbortController().signal);
    expect(got).toEqual([{ name: "Ubud", sub: "Bali", lat: -8.5, lng: 115.26 }]);
    expect(String(fetchMock.mock.calls[1][0])).toBe("https://geocoding-api.open-meteo.com/v1/search?name=Ubud&count=20&language=id&format=json");
  });

  it("fails an aborted search without asking anyone else", async () => {
    const ctrl = new AbortController();
    fetchMock.mockImplementationOnce((_url, init: RequestInit) => new Promise((_, reject) => init.signal!.addEventListener("abort", () => reject(init.signal!.reason))));
    const search = searchPlaces(DEFAULT_HOSTS, "Bogor", ctrl.signal);
    await vi.advanceTimersByTimeAsync(0);
    ctrl.abort();
    await expect(search).rejects.toThrow("dibatalkan");
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("evicts the oldest of 40 cached queries", async () => {
    fetchMock.mockImplementation(() => ok({ results: [{ name: "X", latitude: 1, longitude: 1 }] }));
    for (let i = 0; i < 40; i++) SEARCH_CACHE.set(`q${i}`, [{ name: "c", sub: "", lat: 0, lng: 0 }]);
    fetchMock.mockImplementationOnce(() => ok([])).mockImplementationOnce(() => ok([])); // then the second geocoder
    const search = searchPlaces(DEFAULT_HOSTS, "new one", new AbortController().signal);
    await vi.advanceTimersByTimeAsync(2000);
    await search;
    expect(SEARCH_CACHE.size).toBe(40);
    expect(SEARCH_CACHE.has("q0")).toBe(false);
    expect(SEARCH_CACHE.has("new one")).toBe(true);
  });

  it("estimates the place from the IP service, failing when it says no", async () => {
    fetchMock.mockImplementationOnce(() => ok({ success: true, latitude: -7.25, longitude: 112.75, city: "Surabaya", region: "Jawa Timur", country: "Indonesia" }));
    expect(await ipLocation(DEFAULT_HOSTS, NOW)).toEqual({
      lat: -7.25, lng: 112.75, city: "Surabaya", address: "Surabaya, Jawa Timur, Indonesia", source: "network", at: NOW,
    });
    fetchMock.mockImplementationOnce(() => ok({ success: false }));
    await expect(ipLocation(DEFAULT_HOSTS, NOW)).rejects.toThrow("Lokasi jaringan tidak ditemukan");
  });
});
