// The quick menu's location and prayer state, and its two views: the state
// lives as long as the panel (the panel mounts when the menu opens), the
// views read it.
import { memo, useMemo } from "react";
import { LocationPicker, useLocation, type LocationState, type PlaceResult } from "../location";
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
      stale={status === "gps-failed" && loc.source !== "manual"}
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
