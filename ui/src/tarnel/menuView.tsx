// The quick menu as the frame hosts it: the panel with its places filled
// from the other features' views and stores (status widgets and sliders, the
// media card, the timer dial, location and prayer times); an empty place
// shows nothing. A chunk of its own, fetched after the frame's first frame.
import { useSyncExternalStore } from "react";
import { localTimer } from "../clock";
import { TimerDial } from "../clock/views";
import { EMPTY_MEDIA_TRACK, type MediaTrack } from "../media";
import { MenuMediaCard } from "../media/views";
import {
  MenuBluetoothView,
  MenuBrightnessSlider,
  MenuStatusRow,
  MenuVolumeHud,
  MenuVolumeSlider,
  MenuWifiView,
  useSystemStatus,
} from "../status/views";
import { EMPTY_MENU_PLACES, type MenuPanelProps, type MenuPlaces, type MenuTrackCard } from "../widgets";
import { MenuLocationPicker, MenuPanel, MenuPrayerView, useMenuPlace } from "../widgets/views";

// Only whether it runs: the menu need not render on each of its seconds.
const countdownRuns = () => localTimer.snapshot() !== null;
const startCountdown = (seconds: number) => localTimer.start(seconds);
function useMenuCountdown(): { running: boolean; start(seconds: number): void } {
  const running = useSyncExternalStore(localTimer.subscribe, countdownRuns, countdownRuns);
  return { running, start: startCountdown };
}

const noop = () => {};

// The player's card in the menu, with the frame's track.
function MenuMediaCardPlace({ track, onTogglePlay, onNextTrack, onSeek }: MenuTrackCard) {
  return (
    <MenuMediaCard
      track={(track as MediaTrack | undefined) ?? EMPTY_MEDIA_TRACK}
      onTogglePlay={onTogglePlay ?? noop}
      onNext={onNextTrack}
      onSeek={onSeek ?? noop}
    />
  );
}

export const MENU_PLACES: MenuPlaces = {
  ...EMPTY_MENU_PLACES,
  MediaCard: MenuMediaCardPlace,
  useCountdown: useMenuCountdown,
  TimerDial,
  useStatus: useSystemStatus,
  StatusRow: MenuStatusRow,
  BrightnessSlider: MenuBrightnessSlider,
  VolumeSlider: MenuVolumeSlider,
  VolumeHud: MenuVolumeHud,
  WifiView: MenuWifiView,
  BluetoothView: MenuBluetoothView,
  usePlace: useMenuPlace,
  PrayerView: MenuPrayerView,
  LocationPicker: MenuLocationPicker,
};

export function MenuView(props: Omit<MenuPanelProps, "places">) {
  return <MenuPanel {...props} places={MENU_PLACES} />;
}
