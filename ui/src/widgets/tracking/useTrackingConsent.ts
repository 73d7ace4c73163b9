import { useCallback, useEffect, useState } from "react";
import { invoke, listen, type UnlistenFn } from "../../bridge";
import { errorText } from "../../settings";

/** undefined: not read yet; null: never decided. */
export type Consent = boolean | null | undefined;

export interface TrackingInfo {
  consent: boolean | null;
  installId: string | null;
}

export interface TrackingConsent {
  consent: Consent;
  needsPrompt: boolean;
  /** Resolves with null, or the error text when the choice was not kept. */
  choose(value: boolean): Promise<string | null>;
}

const asConsent = (v: unknown): boolean | null => (typeof v === "boolean" ? v : null);

/** The analytics consent as the native side holds it, and a way to change it. */
export function useTrackingConsent(): TrackingConsent {
  const [consent, setConsent] = useState<Consent>(undefined);

  useEffect(() => {
    let gone = false;
    let unlisten: UnlistenFn | null = null;
    invoke<TrackingInfo>("tracking_get").then(
      (info) => {
        // an announcement that came first is newer than this answer
        if (!gone) setConsent((now) => (now === undefined ? asConsent(info?.consent) : now));
      },
      () => {},
    );
    listen<unknown>("tracking-consent-changed", (e) => {
      if (!gone && typeof e.payload === "boolean") setConsent(e.payload);
    }).then(
      (fn) => {
        if (gone) fn();
        else unlisten = fn;
      },
      () => {},
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  const choose = useCallback(async (value: boolean) => {
    setConsent(value);
    try {
      await invoke("tracking_set_consent", { consent: value });
      return null;
    } catch (err) {
      return errorText(err);
    }
  }, []);

  return { consent, needsPrompt: consent === null, choose };
}
