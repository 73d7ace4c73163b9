import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, useBackendEvent } from "../bridge";
import { DEFAULT_SETTINGS, type LanguageCode, type Settings } from "./defaults";
import { localizeMessage, translate } from "./i18n";

export interface SettingsStore {
  settings: Settings;
  ready: boolean;
  /** Resolves with null on success or the failure as text; never rejects. */
  update: (partial: Partial<Settings>) => Promise<string | null>;
}

/**
 * A rejected command value as text: a message object through its key (in
 * `language`) or its own message, anything else as it prints.
 */
export function errorText(err: unknown, language: LanguageCode = DEFAULT_SETTINGS.language): string {
  const text = localizeMessage((key, vars) => translate(language, key, vars), err);
  if (text !== "") return text;
  return typeof err === "object" && err !== null ? JSON.stringify(err) : String(err);
}

function isRecord(value: unknown): value is Settings {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A settings store of the calling component's own: asks the native side once,
 * follows "settings-changed", and saves whole records optimistically. Until
 * the record has arrived only the change is sent (the native side merges it
 * into the stored record): the defaults must never overwrite the user's file.
 */
export function useSettings(): SettingsStore {
  const [settings, setSettings] = useState<Settings>(DEFAULT_SETTINGS);
  const [ready, setReady] = useState(false);
  // Read and written at once, so updates never wait for a render.
  const latest = useRef<Settings>(DEFAULT_SETTINGS);
  // Whether latest holds a record the native side gave (not only defaults).
  const known = useRef(false);
  // Announcements heard so far. Answers and announcements reach the page by
  // different ways, so an answer to a read or save asked before the last
  // announcement may carry an older record: it is not adopted over it. Every
  // change after the subscription is announced, so nothing newer is lost.
  const heard = useRef(0);

  const adopt = useCallback((record: Settings, fromNative = false) => {
    latest.current = record;
    if (fromNative) known.current = true;
    setSettings(record);
  }, []);

  // Subscribed before the first read: the native side answers in order, so a
  // change made between the read and the subscription cannot be lost. A store
  // that cannot follow changes still works with what it read.
  useBackendEvent<unknown>(
    "settings-changed",
    (payload) => {
      if (!isRecord(payload)) return;
      heard.current += 1;
      adopt(payload, true);
    },
    null,
  );

  useEffect(() => {
    let gone = false;
    const asked = heard.current;
    invoke<Settings>("settings_get").then(
      (record) => {
        if (gone) return;
        if (!isRecord(record)) {
          console.error("Gagal membaca pengaturan:", record);
          return;
        }
        if (heard.current === asked) adopt(record, true);
        setReady(true);
      },
      (err) => {
        if (!gone) console.error("Gagal membaca pengaturan:", err);
      },
    );
    return () => {
      gone = true;
    };
  }, [adopt]);

  const update = useCallback(
    async (partial: Partial<Settings>): Promise<string | null> => {
      const previous = latest.current;
      const next = { ...previous, ...partial };
      const whole = known.current;
      const asked = heard.current;
      adopt(next);
      try {
        const saved = await invoke<Settings>("settings_save", { settings: whole ? next : partial });
        if (isRecord(saved) && heard.current === asked) adopt(saved, true);
        return null;
      } catch (err) {
        if (heard.current === asked) adopt(previous);
        return errorText(err, latest.current.language);
      }
    },
    [adopt],
  );

  return { settings, ready, update };
}
