import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, useBackendEvent } from "../bridge";
import { DEFAULT_SETTINGS, type Settings } from "./defaults";

export interface SettingsStore {
  settings: Settings;
  ready: boolean;
  /** Resolves with null on success or the failure as text; never rejects. */
  update: (partial: Partial<Settings>) => Promise<string | null>;
}

/** A rejected command value as text. */
export function errorText(err: unknown): string {
  return typeof err === "string" ? err : String(err);
}

function isRecord(value: unknown): value is Settings {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A settings store of the calling component's own: asks the native side once,
 * follows "settings-changed", and saves whole records optimistically.
 */
export function useSettings(): SettingsStore {
  const [settings, setSettings] = useState<Settings>(DEFAULT_SETTINGS);
  const [ready, setReady] = useState(false);
  // Read and written at once, so updates never wait for a render.
  const latest = useRef<Settings>(DEFAULT_SETTINGS);

  const adopt = useCallback((record: Settings) => {
    latest.current = record;
    setSettings(record);
  }, []);

  useEffect(() => {
    let gone = false;
    invoke<Settings>("settings_get").then(
      (record) => {
        if (gone) return;
        if (!isRecord(record)) {
          console.error("Gagal membaca pengaturan:", record);
          return;
        }
        adopt(record);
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

  // A store that cannot follow changes still works with what it read.
  useBackendEvent<unknown>(
    "settings-changed",
    (payload) => {
      if (isRecord(payload)) adopt(payload);
    },
    null,
  );

  const update = useCallback(
    async (partial: Partial<Settings>): Promise<string | null> => {
      const previous = latest.current;
      const next = { ...previous, ...partial };
      adopt(next);
      try {
        const saved = await invoke<Settings>("settings_save", { settings: next });
        if (isRecord(saved)) adopt(saved);
        return null;
      } catch (err) {
        adopt(previous);
        return errorText(err);
      }
    },
    [adopt],
  );

  return { settings, ready, update };
}
