// The forecast service's current conditions, reduced to what the sky draws.

export interface WeatherState {
  temp: number | null;
  rain: number; // 0..3
  thunder: boolean;
  cloud: number; // 0..1
  code: number | null;
}

export const DEFAULT_WEATHER: WeatherState = { temp: null, rain: 0, thunder: false, cloud: 0.15, code: null };

export const WEATHER_RAIN_LEVELS: Readonly<Record<number, number>> = {
  51: 1, 53: 1, 56: 1, 61: 1, 80: 1,
  55: 2, 57: 2, 63: 2, 66: 2, 81: 2,
  65: 3, 67: 3, 82: 3, 95: 3, 96: 3, 99: 3,
};
const SNOW_LEVELS: Readonly<Record<number, number>> = { 71: 1, 77: 1, 85: 1, 73: 2, 75: 3, 86: 3 };

export function snowLevel(code: number | null): number {
  return code === null ? 0 : (SNOW_LEVELS[code] ?? 0);
}

export function weatherKey(lat: number, lng: number): string {
  return `${lat.toFixed(2)},${lng.toFixed(2)}`;
}

export function weatherUrl(base: string, lat: number, lng: number): string {
  const q = new URLSearchParams({
    latitude: lat.toFixed(2),
    longitude: lng.toFixed(2),
    current: "temperature_2m,weather_code,precipitation,cloud_cover",
    timezone: "auto",
  });
  return `${base}/v1/forecast?${q}`;
}

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The state of a forecast answer; throws when it has no temperature. */
export function parseWeather(body: unknown): WeatherState {
  const current = (body as { current?: Record<string, unknown> } | null)?.current;
  if (!current || typeof current !== "object" || num(current.temperature_2m) === null)
    throw new Error("Respons cuaca tidak valid");
  const code = num(current.weather_code);
  const precipitation = num(current.precipitation) ?? 0;
  let rain = code === null ? 0 : (WEATHER_RAIN_LEVELS[code] ?? 0);
  if (rain > 0) {
    if (precipitation >= 4) rain = 3;
    else if (precipitation >= 1.5 && rain === 1) rain = 2;
  }
  const cover = Math.min(1, Math.max(0, (num(current.cloud_cover) ?? 0) / 100));
  return {
    temp: num(current.temperature_2m),
    rain,
    thunder: code !== null && code >= 95,
    cloud: rain > 0 ? Math.max(0.7, cover) : Math.max(0.1, cover),
    code,
  };
}

export function weatherDescription(
  code: number | null,
  rain: number,
  thunder: boolean,
  snow: number,
  t: (key: string) => string,
): string {
  if (snow === 3) return t("weather.snow.heavy");
  if (snow === 2) return t("weather.snow.medium");
  if (snow === 1) return t(code === 77 ? "weather.snow.grains" : "weather.snow.light");
  if (rain === 3) return t(thunder ? "weather.rain.thunder" : "weather.rain.heavy");
  if (rain === 2) return t("weather.rain.medium");
  if (rain === 1) return t(code !== null && code >= 51 && code <= 57 ? "weather.rain.drizzle" : "weather.rain.light");
  if (code === null) return "";
  if (code === 0) return t("weather.clear");
  if (code === 1) return t("weather.mostlyClear");
  if (code === 2) return t("weather.partlyCloudy");
  if (code === 3) return t("weather.overcast");
  if (code === 45 || code === 48) return t("weather.fog");
  return t("weather.cloudy");
}
