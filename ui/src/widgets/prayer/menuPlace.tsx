// The quick menu's location and prayer state, and its two views: the state
// lives as long as the panel (the panel mounts when the menu opens), the
// views read it.
import { LocationPicker, useLocation, type LocationState, type PlaceResult } from "../location";
import type { MenuLocateProps, MenuPrayerProps } from "../menu/places";
import { PrayerView } from "./PrayerView";
import { usePrayerTimes, type PrayerTimes } from "./usePrayerTimes";

export interface MenuPlace {
  location: LocationState;
  prayer: PrayerTimes;
}

export function useMenuPlace(onBusyChange: (busy: boolean) => void, now: Date): MenuPlace {
  const location = useLocation(onBusyChange);
  const prayer = usePrayerTimes(location.loc.lat, location.loc.lng, now);
  return { location, prayer };
}

export function MenuPrayerView({ place, now, onLocate }: MenuPrayerProps) {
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
}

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
