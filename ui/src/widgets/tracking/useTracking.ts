import { useEffect } from "react";
import { invoke, listen, type UnlistenFn } from "../../bridge";
import { createPassRunner } from "./passRunner";
import { browserTrackingDeps, webServices, type WebServices } from "./services";
import { STORED_PLACE_KEY, estimateLocation, type TrackingDeps, type TrackingServices } from "./trackingLocation";
import type { TrackingInfo } from "./useTrackingConsent";

export const TRACKING_RERUN_MS = 1_800_000;
export const STORED_PLACE_CHECK_MS = 1000;

export interface TrackingEnv {
  services(): Promise<WebServices | null>;
  deps(services: TrackingServices): TrackingDeps;
  /** The geolocation permission; none when the query is not supported. */
  permission(): Promise<PermissionStatus | null>;
  storedPlaceText(): string | null;
}

export const BROWSER_TRACKING_ENV: TrackingEnv = {
  services: webServices,
  deps: browserTrackingDeps,
  permission: async () => {
    try {
      return await navigator.permissions.query({ name: "geolocation" });
    } catch {
      return null;
    }
  },
  storedPlaceText: () => {
    try {
      return window.localStorage.getItem(STORED_PLACE_KEY);
    } catch {
      return null;
    }
  },
};

/**
 * Keeps the native usage record's consent and place current for as long as
 * the tarnel window lives: turns consent on when the user never decided but
 * the page already holds location permission, and hands over the estimated
 * place while consent is on.
 */
export function useTracking(env: TrackingEnv = BROWSER_TRACKING_ENV): void {
  useEffect(() => {
    let mounted = true;
    let granted = false;

    const pass = async () => {
      const info = await invoke<TrackingInfo>("tracking_get");
      const consent = info?.consent;
      if (consent === null || consent === undefined) {
        // the announcement of the new consent starts the next pass
        if (granted) await invoke("tracking_set_consent", { consent: true });
        return;
      }
      if (consent !== true) return;
      // Without an analytics endpoint the place would go nowhere: no lookup
      // then sends the user's position to the place services for nothing.
      const services = await env.services();
      if (!services || services.analyticsHost === null) return;
      const location = await estimateLocation(env.deps(services), granted);
      if (mounted) await invoke("tracking_set_location", { location });
    };
    const runner = createPassRunner(pass);

    let status: PermissionStatus | null = null;
    const onPermission = () => {
      granted = status?.state === "granted";
      runner.trigger();
    };
    void env.permission().then((s) => {
      if (!mounted) return;
      status = s;
      granted = s?.state === "granted";
      s?.addEventListener("change", onPermission);
      runner.trigger();
    });

    const rerun = setInterval(() => runner.trigger(), TRACKING_RERUN_MS);
    let placeText = env.storedPlaceText();
    const placeCheck = setInterval(() => {
      const now = env.storedPlaceText();
      if (now !== placeText) {
        placeText = now;
        runner.trigger();
      }
    }, STORED_PLACE_CHECK_MS);

    let unlisten: UnlistenFn | null = null;
    listen("tracking-consent-changed", () => runner.trigger()).then(
      (fn) => {
        if (mounted) unlisten = fn;
        else fn();
      },
      () => {},
    );

    return () => {
      mounted = false;
      clearInterval(rerun);
      clearInterval(placeCheck);
      status?.removeEventListener("change", onPermission);
      unlisten?.();
    };
  }, [env]);
}
