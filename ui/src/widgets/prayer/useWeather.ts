// The place's current weather, refreshed every minute when older than 10.
import { useEffect, useState } from "react";
import { fetchBoundedJson } from "../../shared";
import { serviceHosts } from "../location/hosts";
import { DEFAULT_WEATHER, parseWeather, weatherKey, weatherUrl, type WeatherState } from "./weather";

export const WEATHER_MAX_AGE_MS = 600_000;
const REFRESH_MS = 60_000;
const FETCH_TIMEOUT_MS = 8000;
// The current conditions of one place: well under a kB.
const ANSWER_MAX = 64 * 1024;

/** The current conditions at a place from the forecast service at `base`. */
export async function fetchWeather(base: string, lat: number, lng: number, signal?: AbortSignal): Promise<WeatherState> {
  return parseWeather(await fetchBoundedJson(weatherUrl(base, lat, lng), { maxBytes: ANSWER_MAX, timeoutMs: FETCH_TIMEOUT_MS, signal }));
}

// Page-wide, so reopening the menu shows the last answer at once.
export const WEATHER_CACHE = new Map<string, { at: number; state: WeatherState }>();

export function useWeather(lat: number, lng: number): WeatherState {
  const key = weatherKey(lat, lng);
  const [shown, setShown] = useState<{ key: string; state: WeatherState }>(() => ({
    key,
    state: WEATHER_CACHE.get(key)?.state ?? DEFAULT_WEATHER,
  }));

  useEffect(() => {
    let ctrl: AbortController | null = null;
    const refresh = async () => {
      const cached = WEATHER_CACHE.get(key);
      if (cached && Date.now() - cached.at < WEATHER_MAX_AGE_MS) return;
      ctrl?.abort();
      const mine = new AbortController();
      ctrl = mine;
      try {
        const base = (await serviceHosts()).weather;
        const state = await fetchWeather(base, lat, lng, mine.signal);
        if (mine.signal.aborted) return;
        WEATHER_CACHE.set(key, { at: Date.now(), state });
        setShown({ key, state });
      } catch {
        // the last value stays
      }
    };
    void refresh();
    const timer = setInterval(() => void refresh(), REFRESH_MS);
    return () => {
      clearInterval(timer);
      ctrl?.abort();
    };
  }, [key, lat, lng]);

  if (shown.key !== key) return WEATHER_CACHE.get(key)?.state ?? DEFAULT_WEATHER;
  return shown.state;
}
