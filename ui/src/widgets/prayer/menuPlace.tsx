// The quick menu's location and prayer state, and its two views: the state
// lives as long as the panel (the panel mounts when the menu opens), the
// views read it.
import { memo, useMemo } from "react";
import { LocationPicker, useLocation, type LocationState, type LocationStatus, type PlaceResult, type StoredLocation } from "../location";
import type { MenuLocateProps, MenuPrayerProps } from "../menu/places";
import { useNow } from "../menu/useNow";
import { PrayerView } from "./PrayerView";
import { usePrayerTimes, type PrayerTimes } from "./usePrayerTimes";

export interface MenuPlace {
  location: LocationState;
  prayer: PrayerTimes;
}

// `today` turns once a day: the months to load follow the date, not the clock.
export function useMenuPlace(onBusyChange: (busy: boolean) => void, today: Date): MenuPlace {
  const l = useLocation(onBusyChange);
  const p = usePrayerTimes(l.loc.lat, l.loc.lng, today);
  return useMemo(() => ({ location: l, prayer: p }), [l, p]);
}

// A GPS place older than this is called old once a fresh fix fails.
export const STALE_PLACE_MS = 900_000;

/** Whether the view marks the place as old: a GPS fix that failed to renew, over 15 minutes old. */
export function placeIsStale(status: LocationStatus, loc: Pick<StoredLocation, "source" | "at">, now: number): boolean {
  return status === "gps-failed" && loc.source === "gps" && now - loc.at > STALE_PLACE_MS;
}

// The countdown and the clock move every second: the view ticks on its own.
export const MenuPrayerView = memo(function MenuPrayerView({ place, onLocate }: MenuPrayerProps) {
  const now = useNow(1000);
  const { location, prayer } = place as MenuPlace;
  const { loc, status } = location;
  return (
    <PrayerView
      now={now}
      prayer={prayer.resolve}
      tz={prayer.tz}
      city={loc.city}
      lat={loc.lat}
      lng={loc.lng}
      locating={status === "locating"}
      estimate={prayer.estimate}
      stale={placeIsStale(status, loc, now.getTime())}
      onLocation={onLocate}
    />
  );
});

export function MenuLocationPicker({ place, onPicked, onBack }: MenuLocateProps) {
  const { location } = place as MenuPlace;
  return (
    <LocationPicker
      loc={location.loc}
      locating={location.status === "locating"}
      gpsFailed={location.status === "gps-failed"}
      history={location.history}
      onGps={() => void location.detectGps()}
      onPick={(p: PlaceResult) => {
        location.setManual(p);
        onPicked();
      }}
      onBack={onBack}
    />
  );
}
