// The quick menu's status store: battery and network, radios and master
// volume, polled while the menu is mounted, with optimistic radio and volume
// changes. Everything runs on the page's event loop; the refs below are
// written and read only by this hook's callbacks.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { lastAudibleVolume, lastKnown, rememberAudibleVolume } from "./lastKnown";
import {
  DEFAULT_RADIO_STATE,
  DEFAULT_SYSTEM_STATUS,
  DEFAULT_SYSTEM_VOLUME,
  clampLevel,
  sameRadioState,
  sameSystemStatus,
  type RadioState,
  type SystemStatus,
  type SystemVolume,
} from "./types";
import { usePoll } from "./usePoll";

export const STATUS_POLL_MS = 1000;
export const RADIOS_POLL_MS = 4000;
export const VOLUME_POLL_MS = 600;
// netsh briefly reports no SSID while roaming: keep the last one this long.
export const SSID_HOLD_MS = 12000;
export const VOLUME_QUIET_MS = 700;
export const RADIO_SETTLE_MS = 1500;

export interface SystemStatusStore {
  status: SystemStatus;
  radios: RadioState;
  volume: SystemVolume;
  silent: boolean;
  refreshRadios(): void;
  setWifi(on: boolean): void;
  setBluetooth(on: boolean): void;
  setAirplane(on: boolean): void;
  setVolume(level: number): void;
  toggleSilent(): void;
}

const logFailure = (cmd: string) => (err: unknown) => console.error(`${cmd} gagal:`, err);

export function useSystemStatus(): SystemStatusStore {
  const [status, setStatus] = useState<SystemStatus>(() => lastKnown.status ?? DEFAULT_SYSTEM_STATUS);
  const [radios, setRadios] = useState<RadioState>(() => lastKnown.radios ?? DEFAULT_RADIO_STATE);
  const [volume, setVolumeState] = useState<SystemVolume>(() => lastKnown.volume ?? DEFAULT_SYSTEM_VOLUME);

  const mounted = useRef(true);
  const generation = useRef(0);
  const radiosReading = useRef(false);
  const volumeSending = useRef(false);
  const pendingLevel = useRef<number | null>(null);
  const lastLocalChange = useRef(-Infinity);
  const ssidMemory = useRef<{ name: string; at: number } | null>(
    lastKnown.radios?.ssid ? { name: lastKnown.radios.ssid, at: Date.now() } : null,
  );
  const statusNow = useRef(status);
  statusNow.current = status;
  const radiosNow = useRef(radios);
  radiosNow.current = radios;
  const volumeNow = useRef(volume);
  volumeNow.current = volume;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    lastKnown.status = status;
  }, [status]);
  useEffect(() => {
    lastKnown.radios = radios;
  }, [radios]);
  useEffect(() => {
    if (volume.supported) lastKnown.volume = volume;
    if (volume.supported && !volume.muted) rememberAudibleVolume(volume.level);
  }, [volume]);

  const refreshRadios = useCallback(() => {
    if (radiosReading.current) return Promise.resolve();
    radiosReading.current = true;
    const gen = generation.current;
    return invoke<RadioState>("system_radios")
      .then((r) => {
        if (!mounted.current || !r) return;
        const now = Date.now();
        const held = ssidMemory.current;
        let next = r;
        if (r.wifiOn && !r.ssid && held && now - held.at < SSID_HOLD_MS) next = { ...r, ssid: held.name };
        else if (r.ssid) ssidMemory.current = { name: r.ssid, at: now };
        if (!r.wifiOn) ssidMemory.current = null;
        if (gen !== generation.current || sameRadioState(next, radiosNow.current)) return;
        setRadios(next);
      }, logFailure("system_radios"))
      .finally(() => {
        radiosReading.current = false;
      });
  }, []);

  const readStatus = useCallback(
    () =>
      invoke<SystemStatus>("system_status").then((s) => {
        // An unchanged reading keeps the menu from rendering again each second.
        if (mounted.current && s?.battery && !sameSystemStatus(s, statusNow.current)) setStatus(s);
      }, logFailure("system_status")),
    [],
  );

  const volumeQuiet = () =>
    !volumeSending.current && Date.now() - lastLocalChange.current >= VOLUME_QUIET_MS;

  const readVolume = useCallback(() => {
    if (!volumeQuiet()) return Promise.resolve();
    return invoke<SystemVolume>("system_volume_get").then((v) => {
      if (!mounted.current || !v || !volumeQuiet()) return;
      const cur = volumeNow.current;
      if (cur.supported === v.supported && cur.level === v.level && cur.muted === v.muted) return;
      setVolumeState(v);
    }, logFailure("system_volume_get"));
  }, []);

  usePoll(readStatus, STATUS_POLL_MS);
  usePoll(refreshRadios, RADIOS_POLL_MS);
  usePoll(readVolume, VOLUME_POLL_MS);

  const changeRadio = useCallback(
    (optimistic: (r: RadioState) => RadioState, cmd: string, args: Record<string, unknown>) => {
      generation.current += 1;
      ssidMemory.current = null;
      setRadios(optimistic);
      invoke(cmd, args)
        .catch(logFailure(cmd))
        .then(() => {
          if (!mounted.current) return;
          generation.current += 1;
          void refreshRadios();
          setTimeout(() => {
            if (mounted.current) void refreshRadios();
          }, RADIO_SETTLE_MS);
        });
    },
    [refreshRadios],
  );

  const setWifi = useCallback(
    (on: boolean) =>
      changeRadio((r) => (on ? { ...r, wifiOn: true } : { ...r, wifiOn: false, ssid: null }), "system_radio_set", {
        kind: "wifi",
        on,
      }),
    [changeRadio],
  );
  const setBluetooth = useCallback(
    (on: boolean) =>
      changeRadio(
        (r) => (on ? { ...r, bluetoothOn: true } : { ...r, bluetoothOn: false, bluetoothConnected: [] }),
        "system_radio_set",
        { kind: "bluetooth", on },
      ),
    [changeRadio],
  );
  const setAirplane = useCallback(
    (on: boolean) =>
      changeRadio(
        (r) =>
          on
            ? { ...r, airplane: true, wifiOn: false, bluetoothOn: false, ssid: null, bluetoothConnected: [] }
            : { ...r, airplane: false },
        "system_airplane_set",
        { on },
      ),
    [changeRadio],
  );

  // One sender at a time: a drag sends its first level, then only the
  // latest level after each call returns.
  const setVolume = useCallback((raw: number) => {
    const level = clampLevel(raw);
    lastLocalChange.current = Date.now();
    setVolumeState((v) => ({ ...v, level, muted: level > 0 ? false : v.muted }));
    pendingLevel.current = level;
    if (volumeSending.current) return;
    volumeSending.current = true;
    void (async () => {
      while (pendingLevel.current !== null) {
        const next = pendingLevel.current;
        pendingLevel.current = null;
        await invoke("system_volume_set", { level: next }).catch(logFailure("system_volume_set"));
      }
      volumeSending.current = false;
      lastLocalChange.current = Date.now();
    })();
  }, []);

  const toggleSilent = useCallback(() => {
    const v = volumeNow.current;
    if (!v.supported) return;
    if (v.muted || v.level === 0) setVolume(v.level > 0 ? v.level : Math.max(1, lastAudibleVolume()));
    else {
      rememberAudibleVolume(v.level);
      setVolume(0);
    }
  }, [setVolume]);

  const silent = volume.supported && (volume.muted || volume.level === 0);
  return {
    status,
    radios,
    volume,
    silent,
    refreshRadios: () => void refreshRadios(),
    setWifi,
    setBluetooth,
    setAirplane,
    setVolume,
    toggleSilent,
  };
}
