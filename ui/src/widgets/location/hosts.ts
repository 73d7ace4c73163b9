// Base addresses of the services the prayer view calls with the page's own
// fetch, from the deployment (`web_services`), else the built-in ones.
import { webServices } from "../tracking/services";

export interface ServiceHosts {
  ipGeolocation: string;
  placeGeocoder: string;
  reverseGeocoder: string;
  placeSearch: string;
  prayerCalendar: string;
  weather: string;
}

export const DEFAULT_HOSTS: ServiceHosts = {
  ipGeolocation: "https://ipwho.is",
  placeGeocoder: "https://nominatim.openstreetmap.org",
  reverseGeocoder: "https://api.bigdatacloud.net",
  placeSearch: "https://geocoding-api.open-meteo.com",
  prayerCalendar: "https://api.aladhan.com",
  weather: "https://api.open-meteo.com",
};

export async function serviceHosts(): Promise<ServiceHosts> {
  const told = ((await webServices()) ?? {}) as unknown as Record<string, unknown>;
  const out = { ...DEFAULT_HOSTS };
  for (const k of Object.keys(out) as (keyof ServiceHosts)[]) {
    const v = told[k];
    if (typeof v === "string" && v !== "") out[k] = v.replace(/\/+$/, "");
  }
  return out;
}
