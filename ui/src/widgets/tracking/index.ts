export { useTracking, BROWSER_TRACKING_ENV, type TrackingEnv } from "./useTracking";
export { useTrackingConsent, type Consent, type TrackingConsent, type TrackingInfo } from "./useTrackingConsent";
export { webServices, type WebServices } from "./services";
export type { TrackingLocation } from "./trackingLocation";
