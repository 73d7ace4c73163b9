import { describe, expect, it } from "vitest";
import { BOLT_LIFE_S, hex, lightningEnvelope, makeLightning, moonPhase, nightFraction, skyAt, skyKeyframes, sunPlace } from "./sky";
import { parseWeather, weatherDescription } from "./weather";
import { H, testPrayerDay, seeded } from "./testFixtures";

const base = Date.UTC(2025, 2, 15);
const DAY = testPrayerDay(base);

describe("sky keyframes", () => {
  const keys = skyKeyframes(DAY);
  it.each([
    ["long before fajr", base, "#7c8cff", 1],
    ["fajr", DAY.fajr.getTime(), "#8f9dff", 0.9],
    ["dhuhr", DAY.dhuhr.getTime(), "#5ec2ff", 0],
    ["maghrib", DAY.maghrib.getTime(), "#ff6f5e", 0.15],
    ["isha + 90 min and later", DAY.isha.getTime() + 3 * H, "#7c8cff", 1],
  ])("%s", (_, t, color, stars) => {
    const s = skyAt(keys, t);
    expect(s.color.map(Math.round)).toEqual(hex(color));
    expect(s.stars).toBeCloseTo(stars, 6);
  });

  it("eases between neighbours (smoothstep), halfway in the middle and slower near the ends", () => {
    const a = DAY.dhuhr.getTime();
    const b = DAY.asr.getTime();
    const mid = skyAt(keys, (a + b) / 2).color;
    hex("#5ec2ff").forEach((c, i) => expect(mid[i]).toBeCloseTo((c + hex("#ffc24d")[i]) / 2, 6));
    const quarter = skyAt(keys, a + (b - a) / 4).color[0];
    expect(quarter).toBeCloseTo(0x5e + (0xff - 0x5e) * 0.15625, 6);
  });

  it("is sorted even when a short night puts isha + 90 min past the next keys", () => {
    const short = { ...DAY, isha: new Date(base + 23.5 * H) };
    const k = skyKeyframes(short).map((x) => x.t);
    expect(k).toEqual([...k].sort((x, y) => x - y));
  });
});

describe("the sun and the moon", () => {
  it("puts the sun high in the middle at midday and off the sky at night", () => {
    const p = sunPlace(0.5, 400, 150)!;
    expect(p.x).toBeCloseTo(200);
    expect(p.y).toBeCloseTo(150 * 1.02 - 150 * 0.86);
    expect(sunPlace(1.2, 400, 150)).toBeNull();
  });

  it("runs the night from maghrib to the next sunrise", () => {
    expect(nightFraction(DAY.maghrib.getTime(), DAY)).toBe(0);
    expect(nightFraction(DAY.sunrise.getTime() - 1, DAY)).toBeCloseTo(1, 6);
    expect(nightFraction(DAY.maghrib.getTime() + 6 * H, DAY)).toBeCloseTo(0.5, 6);
    expect(nightFraction(DAY.dhuhr.getTime(), DAY)).toBeLessThan(-0.05);
  });

  it.each([
    ["the epoch's new moon", Date.UTC(2000, 0, 6, 18, 14), 0],
    ["full moon of 23 April 2024", Date.UTC(2024, 3, 23, 23, 49), 0.5],
    ["new moon of 1 December 2024", Date.UTC(2024, 11, 1, 6, 21), 0],
    ["first quarter of 7 October 2025", Date.UTC(2025, 8, 29, 23, 54), 0.25],
    ["before the epoch stays positive", Date.UTC(1999, 11, 22, 17, 31), 0.5],
  ])("phase at %s", (_, ms, want) => {
    const p = moonPhase(ms);
    const d = Math.min(Math.abs(p - want), 1 - Math.abs(p - want));
    expect(d).toBeLessThan(0.03); // within a day of the real phase
  });
});

describe("lightning", () => {
  it.each([
    [0, 1],
    [0.069, 1],
    [0.07, 0.25],
    [0.13, 0.95],
    [0.22, 0.95],
    [(0.22 + BOLT_LIFE_S) / 2, 0.475],
    [BOLT_LIFE_S, 0],
    [1, 0],
  ])("envelope at %f s is %f", (life, want) => {
    expect(lightningEnvelope(life)).toBeCloseTo(want, 6);
  });

  it("draws a bolt from the top down to 70-100 % of the height with bounded steps and one or two branches", () => {
    for (let seed = 1; seed <= 30; seed++) {
      const { main, branches } = makeLightning(400, 150, seeded(seed));
      expect(main[0][1]).toBe(-4);
      expect(main[0][0]).toBeGreaterThanOrEqual(48);
      expect(main[0][0]).toBeLessThanOrEqual(352);
      expect(main.at(-1)![1]).toBeGreaterThanOrEqual(105);
      for (let i = 1; i < main.length; i++) {
        expect(main[i][1] - main[i - 1][1]).toBeGreaterThanOrEqual(5);
        expect(main[i][1] - main[i - 1][1]).toBeLessThanOrEqual(11);
        expect(Math.abs(main[i][0] - main[i - 1][0])).toBeLessThanOrEqual(9);
      }
      expect(branches.length).toBeGreaterThanOrEqual(1);
      expect(branches.length).toBeLessThanOrEqual(2);
      for (const b of branches) expect(main.some(([x, y]) => x === b[0][0] && y === b[0][1])).toBe(true);
    }
    expect(makeLightning(400, 150, seeded(7))).toEqual(makeLightning(400, 150, seeded(7)));
  });
});

describe("weather", () => {
  const current = (c: Record<string, unknown>) => ({ current: { temperature_2m: 27.4, ...c } });
  it.each([
    ["code 63 with 5 mm", { weather_code: 63, precipitation: 5, cloud_cover: 90 }, { rain: 3, thunder: false, cloud: 0.9 }],
    ["code 61 with 2 mm", { weather_code: 61, precipitation: 2, cloud_cover: 20 }, { rain: 2, cloud: 0.7 }],
    ["code 61 with 1 mm", { weather_code: 61, precipitation: 1 }, { rain: 1 }],
    ["code 3 with 80 % cover", { weather_code: 3, cloud_cover: 80 }, { rain: 0, cloud: 0.8 }],
    ["code 0 with no cover", { weather_code: 0, cloud_cover: 0 }, { rain: 0, cloud: 0.1 }],
    ["code 95", { weather_code: 95, precipitation: 0.2 }, { rain: 3, thunder: true }],
    ["cover above 100", { weather_code: 2, cloud_cover: 140 }, { cloud: 1 }],
    ["no code", {}, { code: null, rain: 0 }],
  ])("%s", (_, c, want) => {
    expect(parseWeather(current(c))).toMatchObject({ temp: 27.4, ...want });
  });

  it.each([null, {}, { current: {} }, { current: { temperature_2m: "27" } }])("refuses %j", (body) => {
    expect(() => parseWeather(body)).toThrow("Respons cuaca tidak valid");
  });

  const t = (k: string) => k;
  it.each([
    [77, 0, false, 1, "weather.snow.grains"],
    [71, 0, false, 1, "weather.snow.light"],
    [75, 0, false, 3, "weather.snow.heavy"],
    [73, 0, false, 2, "weather.snow.medium"],
    [95, 3, true, 0, "weather.rain.thunder"],
    [65, 3, false, 0, "weather.rain.heavy"],
    [63, 2, false, 0, "weather.rain.medium"],
    [53, 1, false, 0, "weather.rain.drizzle"],
    [61, 1, false, 0, "weather.rain.light"],
    [null, 0, false, 0, ""],
    [0, 0, false, 0, "weather.clear"],
    [1, 0, false, 0, "weather.mostlyClear"],
    [2, 0, false, 0, "weather.partlyCloudy"],
    [3, 0, false, 0, "weather.overcast"],
    [48, 0, false, 0, "weather.fog"],
    [10, 0, false, 0, "weather.cloudy"],
  ])("code %s, rain %i, thunder %s, snow %i reads %s", (code, rain, thunder, snow, key) => {
    expect(weatherDescription(code, rain, thunder, snow, t)).toBe(key);
  });
});
