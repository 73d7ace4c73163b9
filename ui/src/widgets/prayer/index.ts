// Prayer times and weather over the animated sky, in the quick menu.
export { useMenuPlace, MenuPrayerView, MenuLocationPicker, type MenuPlace } from "./menuPlace";
export { PrayerView, type PrayerViewProps } from "./PrayerView";
export { SkyScene } from "./SkyScene";
export { computePrayerTimes, PRAYER_ORDER, type PrayerDay } from "./computePrayer";
