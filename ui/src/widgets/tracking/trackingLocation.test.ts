import { describe, expect, it, vi } from "vitest";
import { createPassRunner } from "./passRunner";
import { STORED_PLACE_KEY, TRACK_GEO_KEY, addressNames, estimateLocation, stripAdminPrefix, type TrackingDeps } from "./trackingLocation";

const NOW = 1_800_000_000_000;
const REVERSE = {
  address: {
    village: "Desa Sukamaju",
    subdistrict: "Kecamatan Cibeunying",
    city: "Kota Bandung",
    state: "Jawa Barat",
    country: "Indonesia",
    country_code: "id",
  },
};
const IP = { success: true, latitude: -6.914744, longitude: 107.60981, country: "Indonesia", country_code: "ID", region: "West Java", city: "Bandung" };

function memoryStorage(init: Record<string, string> = {}) {
  const data = new Map(Object.entries(init));
  return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), data };
}

// Answers by service; `reverse` gives one answer per call in turn.
function depsWith(opts: { reverse?: unknown[]; ip?: unknown; fix?: { lat: number; lng: number } | null; storage?: ReturnType<typeof memoryStorage> }) {
  const reverse = [...(opts.reverse ?? [])];
  const urls: string[] = [];
  const sleeps: number[] = [];
  const deps: TrackingDeps = {
    services: { ipGeolocation: "https://ip.test/", placeGeocoder: "https://geo.test" },
    fetchJson: async (url) => {
      urls.push(url);
      if (url.startsWith("https://geo.test/reverse?")) {
        const next = reverse.shift();
        if (next === undefined || next instanceof Error) throw next ?? new Error("down");
        return next;
      }
      if (url === "https://ip.test/") {
        if (opts.ip === undefined) throw new Error("down");
        return opts.ip;
      }
      throw new Error(`unexpected ${url}`);
    },
    storage: opts.storage ?? memoryStorage(),
    now: () => NOW,
    sleep: async (ms) => void sleeps.push(ms),
    currentPosition: async () => {
      if (!opts.fix) throw new Error("no fix");
      return opts.fix;
    },
  };
  return { deps, urls, sleeps };
}

const named = {
  country: "Indonesia",
  countryCode: "ID",
  province: "Jawa Barat",
  regency: "Kota Bandung",
  district: "Cibeunying",
  village: "Sukamaju",
};

describe("place names", () => {
  it.each([
    ["Kabupaten Bogor", "Bogor"],
    ["KAB. Sleman", "Sleman"],
    ["kec.Coblong", "Coblong"],
    ["Kelurahan  Dago ", "Dago"],
    ["Desa", null],
    ["Desaku Indah", "Desaku Indah"],
    ["", null],
  ])("stripAdminPrefix(%j) = %j", (input, out) => expect(stripAdminPrefix(input)).toBe(out));

  it("lets a town fill the district under a region, else become the region", () => {
    expect(addressNames({ county: "Kabupaten Garut", town: "Tarogong" })).toMatchObject({ regency: "Garut", district: "Tarogong" });
    expect(addressNames({ town: "Tarogong", district: "X" })).toMatchObject({ regency: "Tarogong", district: "X" });
    expect(addressNames({ hamlet: "Dusun 1", neighbourhood: "RW 2" })).toEqual({ regency: null, district: null, village: "Dusun 1" });
  });
});

describe("estimateLocation", () => {
  it("names a stored manual place first and keeps its source, rounding to 0.01°", async () => {
    const storage = memoryStorage({ [STORED_PLACE_KEY]: JSON.stringify({ lat: -6.90389, lng: 107.61861, source: "manual" }) });
    const { deps, urls } = depsWith({ reverse: [REVERSE], fix: { lat: 1, lng: 1 }, storage });
    expect(await estimateLocation(deps, true)).toEqual({ lat: -6.9, lng: 107.62, ...named, source: "manual" });
    expect(urls).toHaveLength(1);
    const q = new URL(urls[0]).searchParams;
    expect(Object.fromEntries(q)).toEqual({
      format: "jsonv2", zoom: "14", addressdetails: "1", "accept-language": "id", lat: "-6.9", lon: "107.62",
    });
    expect(JSON.parse(storage.data.get(TRACK_GEO_KEY)!)).toMatchObject({ key: "-6.9,107.62", at: NOW });
  });

  it("skips a stored place that is only a network estimate and asks the browser when granted", async () => {
    const storage = memoryStorage({ [STORED_PLACE_KEY]: JSON.stringify({ lat: 1, lng: 2, source: "network" }) });
    const { deps } = depsWith({ reverse: [REVERSE], fix: { lat: -6.914, lng: 107.609 }, storage });
    expect(await estimateLocation(deps, true)).toMatchObject({ lat: -6.91, lng: 107.61, source: "gps" });
  });

  it("does not ask the browser without permission", async () => {
    const position = vi.fn();
    const { deps } = depsWith({ ip: IP });
    deps.currentPosition = position;
    expect(await estimateLocation(deps, false)).toMatchObject({ source: "ip" });
    expect(position).not.toHaveBeenCalled();
  });

  it("retries the reverse geocoder once after 1.5 s, then falls back to the IP estimate", async () => {
    const { deps, urls, sleeps } = depsWith({ reverse: [new Error("503"), { address: { city: "No country" } }], fix: { lat: 1, lng: 2 }, ip: IP });
    expect(await estimateLocation(deps, true)).toEqual({
      lat: -6.91, lng: 107.61, country: "Indonesia", countryCode: "ID", province: "West Java", regency: "Bandung",
      district: null, village: null, source: "ip",
    });
    expect(sleeps).toEqual([1500]);
    expect(urls.filter((u) => u.includes("/reverse?"))).toHaveLength(2);
  });

  it("gives null when every source fails, and an unsuccessful IP answer counts as a failure", async () => {
    expect(await estimateLocation(depsWith({}).deps, true)).toBeNull();
    expect(await estimateLocation(depsWith({ ip: { success: false } }).deps, false)).toBeNull();
    expect(await estimateLocation(depsWith({ ip: { ...IP, latitude: "?" } }).deps, false)).toMatchObject({ lat: null, lng: 107.61 });
  });

  it("answers the same rounded position from the 7-day cache, and asks again once it is older", async () => {
    const storage = memoryStorage({ [STORED_PLACE_KEY]: JSON.stringify({ lat: -6.9012, lng: 107.6188, source: "gps" }) });
    const first = depsWith({ reverse: [REVERSE], storage });
    await estimateLocation(first.deps, false);
    const again = depsWith({ reverse: [], storage });
    expect(await estimateLocation(again.deps, false)).toMatchObject({ village: "Sukamaju", source: "gps" });
    expect(again.urls).toEqual([]);

    const later = depsWith({ reverse: [REVERSE], storage });
    later.deps.now = () => NOW + 604_800_000;
    await estimateLocation(later.deps, false);
    expect(later.urls).toHaveLength(1);
  });
});

describe("createPassRunner", () => {
  it("never overlaps passes and folds every ask during a pass into one more", async () => {
    let active = 0;
    let most = 0;
    const gates: (() => void)[] = [];
    const pass = vi.fn(async () => {
      active++;
      most = Math.max(most, active);
      await new Promise<void>((r) => gates.push(r));
      active--;
    });
    const runner = createPassRunner(pass);
    runner.trigger();
    runner.trigger();
    runner.trigger();
    await Promise.resolve();
    expect(pass).toHaveBeenCalledTimes(1);
    gates.shift()!();
    await vi.waitFor(() => expect(pass).toHaveBeenCalledTimes(2));
    gates.shift()!();
    await runner.idle();
    expect(pass).toHaveBeenCalledTimes(2);
    expect(most).toBe(1);
  });

  it("keeps running after a failed pass", async () => {
    const pass = vi.fn().mockRejectedValueOnce(new Error("x")).mockResolvedValue(undefined);
    const runner = createPassRunner(pass);
    runner.trigger();
    await runner.idle();
    runner.trigger();
    await runner.idle();
    expect(pass).toHaveBeenCalledTimes(2);
  });
});
