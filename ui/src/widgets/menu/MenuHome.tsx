// The quick menu's home view: status row, media card, the toggle and app
// tiles and the two sliders. The status and media parts come from their
// features through the menu's places.
import { memo } from "react";
import { motion } from "framer-motion";
import { useI18n } from "../../settings";
import type { MenuView } from "../../shared";
import {
  AirplaneGlyph,
  BluetoothGlyph,
  CalendarGlyph,
  NotesGlyph,
  PrayerGlyph,
  SilentGlyph,
  StopwatchGlyph,
  WifiGlyph,
} from "./glyphs";
import { MenuTile } from "./MenuTile";
import type { MenuPlaces, MenuStatus, MenuTrackCard } from "./places";

export interface MenuHomeProps {
  places: MenuPlaces;
  swRunning: boolean;
  store: MenuStatus;
  today: number; // day of the month for the calendar tile
  card: MenuTrackCard;
  onOpen(view: MenuView): void;
}

// The dictionaries carry no brightness texts (the lookup gives back the key),
// so the slider's label and its unavailable tooltip come from here.
const BRIGHTNESS_TEXTS: Record<string, [label: string, unavailable: string]> = {
  id: ["Kecerahan", "Kecerahan tidak bisa diatur di layar ini"],
  en: ["Brightness", "Brightness can't be changed on this display"],
  ar: ["السطوع", "لا يمكن تغيير السطوع على هذه الشاشة"],
  es: ["Brillo", "No se puede cambiar el brillo de esta pantalla"],
  vi: ["Độ sáng", "Không thể chỉnh độ sáng của màn hình này"],
  fil: ["Liwanag", "Hindi mababago ang liwanag ng display na ito"],
};

function lookupOr(t: (key: string) => string, key: string, fallback: string): string {
  const text = t(key);
  return !text || text === key ? fallback : text;
}

const BLOCK = {
  hidden: { opacity: 0, y: 10, scale: 0.9 },
  shown: { opacity: 1, y: 0, scale: 1, transition: { type: "spring", stiffness: 380, damping: 20, mass: 0.8 } },
} as const;
const STAGGER = { hidden: {}, shown: { transition: { staggerChildren: 0.035 } } };

export const MenuHome = memo(function MenuHome({ places, swRunning, store, today, card, onOpen }: MenuHomeProps) {
  const { t, lang } = useI18n();
  const { radios, volume, silent } = store;
  const brightness = BRIGHTNESS_TEXTS[lang] ?? BRIGHTNESS_TEXTS.en;
  const onOff = (on: boolean) => t(on ? "menu.state.on" : "menu.state.off");
  const rightClick = (on: boolean) => t(on ? "menu.rightClickOff" : "menu.rightClickOn");
  const silentLabel = lookupOr(t, "menu.silent", "Senyap");
  const volumeValue = volume.muted ? t("menu.volume.muted") : `${volume.level}%`;
  const { StatusRow, MediaCard, BrightnessSlider, VolumeSlider } = places;

  return (
    <motion.div
      data-menu-home=""
      variants={STAGGER}
      initial="hidden"
      animate="shown"
      style={{ padding: 16, display: "flex", flexDirection: "column", gap: 8, height: "100%", boxSizing: "border-box" }}
    >
      <motion.div variants={BLOCK} style={{ height: 28, flex: "none" }}>
        {StatusRow && <StatusRow store={store} />}
      </motion.div>
      <motion.div
        variants={BLOCK}
        className="lg-glass lg-glass-press"
        style={{ height: 128, flex: "none", borderRadius: 28, overflow: "hidden" }}
      >
        {MediaCard && <MediaCard {...card} />}
      </motion.div>
      <motion.div variants={BLOCK} style={{ display: "flex", gap: 8, flex: "none" }}>
        <div style={{ display: "grid", gridTemplateColumns: "repeat(4, 50px)", gap: 8 }}>
          <MenuTile
            name={`${t("menu.wifi")} (${rightClick(radios.wifiOn)})`}
            label={t("menu.wifi")}
            icon={<WifiGlyph />}
            active={radios.wifiOn}
            onClick={() => store.setWifi(!radios.wifiOn)}
            onContext={() => onOpen("wifi")}
            labelBelow
          />
          <MenuTile
            name={`${t("menu.bluetooth")} (${rightClick(radios.bluetoothOn)})`}
            label={t("menu.bluetooth")}
            icon={<BluetoothGlyph />}
            active={radios.bluetoothOn}
            onClick={() => store.setBluetooth(!radios.bluetoothOn)}
            onContext={() => onOpen("bluetooth")}
            labelBelow
          />
          <MenuTile
            name={`${t("menu.airplane")} (${onOff(radios.airplane)})`}
            label={t("menu.airplane")}
            icon={<AirplaneGlyph />}
            active={radios.airplane}
            tone="orange"
            onClick={() => store.setAirplane(!radios.airplane)}
            labelBelow
          />
          <MenuTile
            name={`${silentLabel} (${onOff(silent)})`}
            label={silentLabel}
            icon={<SilentGlyph active={silent} />}
            active={silent}
            tone="red"
            disabled={!volume.supported}
            onClick={store.toggleSilent}
            labelBelow
          />
          <MenuTile name={t("menu.app.prayer")} icon={<PrayerGlyph />} onClick={() => onOpen("prayer")} />
          <MenuTile name={t("menu.app.calendar")} icon={<CalendarGlyph day={today} />} onClick={() => onOpen("calendar")} />
          <MenuTile
            name={t("menu.app.stopwatch")}
            icon={<StopwatchGlyph running={swRunning} />}
            dot={swRunning}
            running={swRunning}
            onClick={() => onOpen("stopwatch")}
          />
          <MenuTile name={t("menu.app.notes")} icon={<NotesGlyph />} onClick={() => onOpen("notes")} />
        </div>
        <div data-menu-sliders="" style={{ display: "flex", gap: 8, flex: 1, justifyContent: "center" }}>
          {BrightnessSlider && (
            <BrightnessSlider
              label={lookupOr(t, "menu.brightness", brightness[0])}
              unavailableLabel={lookupOr(t, "menu.brightness.unavailable", brightness[1])}
            />
          )}
          {VolumeSlider && (
            <VolumeSlider
              store={store}
              label={t("menu.volume.aria", { value: volumeValue })}
              unavailableLabel={t("menu.volume.noDevice")}
            />
          )}
        </div>
      </motion.div>
    </motion.div>
  );
});
