import { beforeEach, describe, expect, it } from "vitest";
import { computePrayerTimes, PRAYER_ORDER, type PrayerDay } from "./computePrayer";
import {
  PRAYER_MONTHS,
  ensurePrayerMonth,
  monthKey,
  normaliseClock,
  parsePrayerMonth,
  resolvePrayerDay,
  storePrayerMonth,
} from "./prayerMonths";
import { formatCountdown, prayerSchedule } from "./schedule";
import { formatTimeInZone, zonedWallTime, zoneOffsetMs } from "./timeZones";

// An independent reference: the solar position of the NOAA calculator (Julian
// centuries, equation of centre to the third term, apparent longitude, the
// equation of time from the eccentricity), with the same angles and minute
// adjustments. Minutes after 0:00 UTC.
function reference(y: number, m: number, d: number, lat: number, lng: number) {
  const rad = Math.PI / 180;
  const jd = Date.UTC(y, m - 1, d, 12) / 86_400_000 + 2440587.5 - lng / 360;
  const T = (jd - 2451545) / 36525;
  const L0 = (280.46646 + T * (36000.76983 + T * 0.0003032)) % 360;
  const M = 357.52911 + T * (35999.05029 - 0.0001537 * T);
  const e = 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
  const C =
    Math.sin(M * rad) * (1.914602 - T * (0.004817 + 0.000014 * T)) +
    Math.sin(2 * M * rad) * (0.019993 - 0.000101 * T) +
    Math.sin(3 * M * rad) * 0.000289;
  const omega = 125.04 - 1934.136 * T;
  const lambda = L0 + C - 0.00569 - 0.00478 * Math.sin(omega * rad);
  const eps0 = 23 + (26 + (21.448 - T * (46.815 + T * (0.00059 - T * 0.001813))) / 60) / 60;
  const eps = eps0 + 0.00256 * Math.cos(omega * rad);
  const decl = Math.asin(Math.sin(eps * rad) * Math.sin(lambda * rad)) / rad;
  const yv = Math.tan((eps / 2) * rad) ** 2;
  const eot =
    (4 / rad) *
    (yv * Math.sin(2 * L0 * rad) -
      2 * e * Math.sin(M * rad) +
      4 * e * yv * Math.sin(M * rad) * Math.cos(2 * L0 * rad) -
      0.5 * yv * yv * Math.sin(4 * L0 * rad) -
      1.25 * e * e * Math.sin(2 * M * rad));
  const noon = 720 - 4 * lng - eot;
  const span = (alt: number) =>
    (4 / rad) *
    Math.acos((Math.sin(alt * rad) - Math.sin(lat * rad) * Math.sin(decl * rad)) / (Math.cos(lat * rad) * Math.cos(decl * rad)));
  const asrAlt = Math.atan(1 / (1 + Math.tan(Math.abs(lat - decl) * rad))) / rad;
  return {
    fajr: noon - span(-20) + 2,
    sunrise: noon - span(-0.833) - 2,
    dhuhr: noon + 2,
    asr: noon + span(asrAlt) + 2,
    maghrib: noon + span(-0.833) + 2,
    isha: noon + span(-18) + 2,
  };
}

const minutesUtc = (day: PrayerDay, key: keyof PrayerDay, y: number, m: number, d: number) =>
  (day[key].getTime() - Date.UTC(y, m - 1, d)) / 60_000;

describe("computePrayerTimes", () => {
  it.each([
    ["Jakarta", -6.2088, 106.8456, 2025, 3, 15],
    ["Jakarta", -6.2088, 106.8456, 2026, 12, 14],
    ["Makassar", -5.1477, 119.4327, 2025, 7, 1],
    ["Cairo", 30.0444, 31.2357, 2025, 1, 20],
    ["Cairo", 30.0444, 31.2357, 2025, 9, 22],
  ])("%s on %i-%i-%i is within 2 min of the reference", (_, lat, lng, y, m, d) => {
    const got = computePrayerTimes(y, m, d, lat, lng);
    const want = reference(y, m, d, lat, lng);
    for (const k of Object.keys(want) as (keyof PrayerDay)[]) {
      expect(Math.abs(minutesUtc(got, k, y, m, d) - want[k]), k).toBeLessThanOrEqual(2);
    }
  });

  it("puts Jakarta's dhuhr where the equation of time says (12:08 WIB in mid-February, 11:38 early November)", () => {
    expect(formatTimeInZone(computePrayerTimes(2025, 2, 11, -6.2088, 106.8456).dhuhr, "Asia/Jakarta")).toMatch(/^12:0[89]$/);
    expect(formatTimeInZone(computePrayerTimes(2025, 11, 3, -6.2088, 106.8456).dhuhr, "Asia/Jakarta")).toMatch(/^11:3[78]$/);
  });

  // Noon moves by under a minute from one day to the next; near the March
  // equinox the estimate once slipped a whole day back.
  it.each([
    ["Jakarta", -6.2088, 106.8456],
    ["Makassar", -5.1477, 119.4327],
    ["Cairo", 30.0444, 31.2357],
    ["London", 51.5074, -0.1278],
    ["Los Angeles", 34.0522, -118.2437],
  ])("keeps %s's noon on its own day every day of 2024-2032", (_, lat, lng) => {
    const DAY = 86_400_000;
    let last: number | null = null;
    for (let t = Date.UTC(2024, 0, 1); t < Date.UTC(2033, 0, 1); t += DAY) {
      const d = new Date(t);
      const dhuhr = computePrayerTimes(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), lat, lng).dhuhr.getTime();
      const date = d.toISOString().slice(0, 10);
      // local mean solar time of dhuhr: noon, give or take the equation of time
      const solarHours = (dhuhr - t) / 3_600_000 + lng / 15;
      expect(Math.abs(solarHours - 12), date).toBeLessThan(0.3);
      if (last !== null) expect(Math.abs(dhuhr - last - DAY), date).toBeLessThan(60_000);
      last = dhuhr;
    }
  });

  it.each([
    ["London in June", 51.5074, -0.1278, 2025, 6, 21],
    ["Paris in June", 48.8566, 2.3522, 2025, 6, 21],
    ["Tromsø under the midnight sun", 69.6492, 18.9553, 2025, 6, 21],
    ["Tromsø in polar night", 69.6492, 18.9553, 2025, 12, 21],
  ])("gives valid, ordered times at %s", (_, lat, lng, y, m, d) => {
    const day = computePrayerTimes(y, m, d, lat, lng);
    const order = [day.fajr, day.sunrise, day.dhuhr, day.asr, day.maghrib, day.isha].map((t) => t.getTime());
    for (const t of order) expect(Number.isFinite(t)).toBe(true);
    for (let i = 1; i < order.length; i++) expect(order[i]).toBeGreaterThanOrEqual(order[i - 1]);
    expect(() => formatTimeInZone(day.isha, "Europe/London")).not.toThrow();
  });

  it("uses a seventh of the night where the sun never gets 18° below the horizon", () => {
    const day = computePrayerTimes(2025, 6, 21, 51.5074, -0.1278);
    const night = 86_400_000 - (day.maghrib.getTime() - day.sunrise.getTime());
    // sunrise and maghrib carry −2 and +2 minutes of adjustment
    expect(Math.abs(day.isha.getTime() - day.maghrib.getTime() - (night + 4 * 60_000) / 7)).toBeLessThan(60_000);
    expect(formatTimeInZone(day.isha, "Europe/London")).toMatch(/^2[23]:\d\d$/);
  });
});

describe("zonedWallTime", () => {
  it.each([
    // [y, m, d, h, min, zone, UTC instant]
    [2025, 3, 15, 4, 37, "Asia/Jakarta", "2025-03-14T21:37:00.000Z"],
    [2025, 7, 1, 12, 0, "Europe/Berlin", "2025-07-01T10:00:00.000Z"],
    // spring forward: 02:30 does not exist in Berlin; 03:30 CEST
    [2025, 3, 30, 2, 30, "Europe/Berlin", "2025-03-30T01:30:00.000Z"],
    // fall back: 02:30 happens twice; 02:30 CET
    [2025, 10, 26, 2, 30, "Europe/Berlin", "2025-10-26T01:30:00.000Z"],
    // west of UTC the same passes land on the other side: 01:15 EST, 01:30 EDT
    [2025, 3, 9, 2, 15, "America/New_York", "2025-03-09T06:15:00.000Z"],
    [2025, 11, 2, 1, 30, "America/New_York", "2025-11-02T05:30:00.000Z"],
  ])("%i-%i-%i %i:%i in %s", (y, m, d, h, min, zone, iso) => {
    expect(zonedWallTime(y, m, d, h, min, zone).toISOString()).toBe(iso);
  });

  it("reads offsets and falls back for an unknown zone", () => {
    expect(zoneOffsetMs(Date.UTC(2025, 0, 1), "Asia/Jakarta")).toBe(7 * 3_600_000);
    expect(zoneOffsetMs(Date.UTC(2025, 0, 1), "Nowhere/Else")).toBe(0);
    expect(formatTimeInZone(new Date(2025, 0, 1, 9, 5), "Nowhere/Else")).toBe("09:05");
  });
});

const JAKARTA_MARCH = {
  code: 200,
  data: [1, 2].map((day) => ({
    timings: { Fajr: "04:37 (WIB)", Sunrise: "5:52 (WIB)", Dhuhr: "12:03 (WIB)", Asr: "15:10 (WIB)", Maghrib: "18:10 (WIB)", Isha: "19:20 (WIB)" },
    date: { gregorian: { day: String(day).padStart(2, "0") } },
    meta: { timezone: "Asia/Jakarta" },
  })),
};

describe("prayer months", () => {
  beforeEach(() => {
    PRAYER_MONTHS.clear();
    localStorage.clear();
  });

  it("keys a month by year, month and the place to 2 decimals", () => {
    expect(monthKey(2025, 3, -6.2088, 106.8456)).toBe("2025-3--6.21_106.85");
  });

  it("parses the service's month, dropping zone suffixes", () => {
    expect(normaliseClock("4:37 (WIB)")).toBe("04:37");
    const month = parsePrayerMonth(JAKARTA_MARCH);
    expect(month.tz).toBe("Asia/Jakarta");
    expect(month.days[1]).toEqual(["04:37", "05:52", "12:03", "15:10", "18:10", "19:20"]);
  });

  it.each([
    ["code not 200", { code: 500, data: [] }, "Respons tidak valid"],
    ["data not a list", { code: 200, data: {} }, "Respons tidak valid"],
    ["no usable day", { code: 200, data: [{ timings: { Fajr: "x" }, meta: { timezone: "Asia/Jakarta" } }] }, "Data kosong"],
    ["no zone", { code: 200, data: [{ ...JAKARTA_MARCH.data[0], meta: {} }] }, "Data kosong"],
  ])("refuses an answer with %s", (_, body, message) => {
    expect(() => parsePrayerMonth(body)).toThrow(message);
  });

  it("removes all stored months before writing a 25th", () => {
    const month = parsePrayerMonth(JAKARTA_MARCH);
    const stored = () => Object.keys(localStorage).filter((k) => k.startsWith("tarnel.prayer.")).sort();
    for (let i = 1; i <= 24; i++) storePrayerMonth(localStorage, `2024-${i}-0.00_0.00`, month);
    localStorage.setItem("tarnel.notes", "kept");
    expect(stored()).toHaveLength(24);
    // writing a stored month again is no new month
    storePrayerMonth(localStorage, "2024-24-0.00_0.00", month);
    expect(stored()).toHaveLength(24);
    storePrayerMonth(localStorage, "2026-1-0.00_0.00", month);
    expect(stored()).toEqual(["tarnel.prayer.2026-1-0.00_0.00"]);
    expect(localStorage.getItem("tarnel.notes")).toBe("kept");
  });

  // A stored month that does not read back whole counts as absent: it is
  // dropped and asked for again (here the service is out of reach).
  const WHOLE = { tz: "Asia/Jakarta", days: { 1: ["04:37", "05:52", "12:03", "15:10", "18:10", "19:20"] } };
  it.each([
    ["whole", JSON.stringify(WHOLE), true],
    ["not JSON", "{", false],
    ["no zone", JSON.stringify({ days: WHOLE.days }), false],
    ["days a list", JSON.stringify({ tz: "Asia/Jakarta", days: [WHOLE.days[1]] }), false],
    ["no days", JSON.stringify({ tz: "Asia/Jakarta", days: {} }), false],
    ["a day of text", JSON.stringify({ tz: "Asia/Jakarta", days: { 1: "04:37" } }), false],
    ["five times", JSON.stringify({ tz: "Asia/Jakarta", days: { 1: WHOLE.days[1].slice(1) } }), false],
    ["a time that is no clock", JSON.stringify({ tz: "Asia/Jakarta", days: { 1: [...WHOLE.days[1].slice(1), null] } }), false],
    ["day 32", JSON.stringify({ tz: "Asia/Jakarta", days: { 32: WHOLE.days[1] } }), false],
  ])("uses a stored month only when it reads back whole: %s", async (_, raw, used) => {
    const key = `tarnel.prayer.${monthKey(2025, 3, -6.2088, 106.8456)}`;
    localStorage.setItem(key, raw);
    const loaded = await ensurePrayerMonth(() => Promise.reject(new Error("offline")), 2025, 3, -6.2088, 106.8456);
    expect(loaded).toBe(used);
    expect(localStorage.getItem(key)).toBe(used ? raw : null);
    // the day draws either way: the service's times or the estimate
    expect(() => resolvePrayerDay(2025, 3, 1, -6.2088, 106.8456)).not.toThrow();
  });

  it("resolves a loaded day in the month's zone and any other day by the estimate", () => {
    PRAYER_MONTHS.set(monthKey(2025, 3, -6.2088, 106.8456), parsePrayerMonth(JAKARTA_MARCH));
    const day = resolvePrayerDay(2025, 3, 1, -6.2088, 106.8456);
    expect(day.fajr.toISOString()).toBe("2025-02-28T21:37:00.000Z");
    const missing = resolvePrayerDay(2025, 3, 5, -6.2088, 106.8456);
    expect(missing.fajr.getTime()).toBe(computePrayerTimes(2025, 3, 5, -6.2088, 106.8456).fajr.getTime());
  });
});

describe("prayerSchedule", () => {
  // Each day's times at fixed UTC hours, so the days are told apart.
  const resolve = (y: number, m: number, d: number): PrayerDay => {
    const at = (h: number) => new Date(Date.UTC(y, m - 1, d, h));
    return { fajr: at(4), sunrise: at(5), dhuhr: at(12), asr: at(15), maghrib: at(18), isha: at(19) };
  };
  const at = (iso: string) => prayerSchedule(new Date(iso), "UTC", resolve);

  it.each([
    ["before fajr", "2025-03-10T02:00:00Z", "fajr", "2025-03-10T04:00:00.000Z", "isha", "2025-03-09T19:00:00.000Z"],
    ["between asr and maghrib", "2025-03-10T16:00:00Z", "maghrib", "2025-03-10T18:00:00.000Z", "asr", "2025-03-10T15:00:00.000Z"],
    ["at dhuhr exactly", "2025-03-10T12:00:00Z", "asr", "2025-03-10T15:00:00.000Z", "dhuhr", "2025-03-10T12:00:00.000Z"],
    ["after isha", "2025-03-10T21:00:00Z", "fajr", "2025-03-11T04:00:00.000Z", "isha", "2025-03-10T19:00:00.000Z"],
    ["after isha at a month end", "2025-01-31T21:00:00Z", "fajr", "2025-02-01T04:00:00.000Z", "isha", "2025-01-31T19:00:00.000Z"],
    ["after isha at a year end", "2025-12-31T20:00:00Z", "fajr", "2026-01-01T04:00:00.000Z", "isha", "2025-12-31T19:00:00.000Z"],
    ["before fajr on the first", "2025-03-01T01:00:00Z", "fajr", "2025-03-01T04:00:00.000Z", "isha", "2025-02-28T19:00:00.000Z"],
  ])("%s", (_, now, nextKey, nextIso, prevKey, prevIso) => {
    const s = at(now);
    expect([s.next.key, s.next.time.toISOString(), s.prev.key, s.prev.time.toISOString()]).toEqual([nextKey, nextIso, prevKey, prevIso]);
  });

  it("takes the next month's record for tomorrow's fajr on a month's last day", () => {
    PRAYER_MONTHS.clear();
    const month = (day: number, fajr: string) => ({
      tz: "Asia/Jakarta",
      days: { [day]: [fajr, "05:50", "12:00", "15:10", "18:10", "19:20"] },
    });
    PRAYER_MONTHS.set(monthKey(2025, 3, -6.2, 106.8), month(31, "04:40"));
    PRAYER_MONTHS.set(monthKey(2025, 4, -6.2, 106.8), month(1, "04:41"));
    const s = prayerSchedule(new Date("2025-03-31T14:00:00Z"), "Asia/Jakarta", (y, m, d) => resolvePrayerDay(y, m, d, -6.2, 106.8));
    expect(s.next.key).toBe("fajr");
    expect(formatTimeInZone(s.next.time, "Asia/Jakarta")).toBe("04:41");
    expect(s.next.time.toISOString()).toBe("2025-03-31T21:41:00.000Z");
    expect(PRAYER_ORDER).toHaveLength(5);
  });
});

describe("formatCountdown", () => {
  it.each([
    [59_000, "prayer.countdown.m", { m: 1 }],
    [0, "prayer.countdown.m", { m: 1 }],
    [59 * 60_000, "prayer.countdown.m", { m: 59 }],
    [59 * 60_000 + 1, "prayer.countdown.hm", { h: 1, m: 0 }],
    [(3 * 60 + 5) * 60_000, "prayer.countdown.hm", { h: 3, m: 5 }],
  ])("%i ms", (ms, key, vars) => {
    expect(formatCountdown(ms)).toEqual({ key, vars });
  });
});
