// The deployment's web services, as the native `web_services` command tells
// them; shared by every feature that calls out.
import { invoke } from "../bridge";

export interface WebServices {
  /** Host of the analytics endpoint; null when none is configured. */
  analyticsHost: string | null;
  /** Base addresses, no trailing slash. */
  ipGeolocation: string;
  placeGeocoder: string;
  // absent from an older native side: the built-in defaults apply
  lyrics?: string;
  translation?: string;
}

function isServices(v: unknown): v is WebServices {
  if (typeof v !== "object" || v === null) return false;
  const s = v as Record<string, unknown>;
  return (
    typeof s.ipGeolocation === "string" &&
    typeof s.placeGeocoder === "string" &&
    (s.analyticsHost === null || typeof s.analyticsHost === "string")
  );
}

/**
 * The deployment's services; null when unknown. Asked afresh each time (an
 * inline command), so a page never holds on to an answer from before the
 * native side had read its deployment.
 */
export function webServices(): Promise<WebServices | null> {
  return invoke<unknown>("web_services").then(
    (v) => (isServices(v) ? v : null),
    () => null,
  );
}
