import { useEffect, useState } from "react";
import { MapPin } from "lucide-react";
import { useI18n } from "../../settings";
import { useTrackingConsent, webServices, type WebServices } from "../../widgets/tracking";
import { SettingRow, SettingsSwitch } from "../controls";
import { useSettingsPalette } from "../palettes";

const hostOf = (url: string) => {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
};

function useWebServices(): WebServices | null {
  const [services, setServices] = useState<WebServices | null>(null);
  useEffect(() => {
    let gone = false;
    void webServices().then((s) => {
      if (!gone) setServices(s);
    });
    return () => {
      gone = true;
    };
  }, []);
  return services;
}

/**
 * Consent for the usage heartbeat's location. The row says what leaves the
 * machine and to whom, and that nothing does without an analytics endpoint.
 */
export function LocationConsentRow({ onError }: { onError: (text: string) => void }) {
  const { t } = useI18n();
  const palette = useSettingsPalette();
  const { consent, choose } = useTrackingConsent();
  const services = useWebServices();

  let desc = "";
  if (services?.analyticsHost === null) desc = t("general.location.none");
  else if (services)
    desc = t("general.location.desc", {
      host: services.analyticsHost,
      geocoder: hostOf(services.placeGeocoder),
      ipService: hostOf(services.ipGeolocation),
    });

  return (
    // The title and the switch's label are fixed texts, the same in every language.
    <SettingRow icon={<MapPin size={23} className={palette.text} />} title="Izinkan Lokasi" desc={desc}>
      <SettingsSwitch
        checked={consent === true}
        disabled={consent === undefined}
        label="Lokasi"
        onChange={(next) =>
          void choose(next).then((err) => {
            if (err !== null) onError(err);
          })
        }
      />
    </SettingRow>
  );
}
