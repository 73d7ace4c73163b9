// The quick menu's Wi-Fi and Bluetooth views: a switch and the list of
// networks or devices, polled while the view shows and the radio is on.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { useI18n } from "../settings";
import { BLUETOOTH_ICON, WIFI_ICON } from "./icons";
import { ListPlaceholder, ListScroller, NetworkRow, RadioSwitchRow, ScrollArea, SignalBars } from "./NetworkParts";
import type { BluetoothDevice, RadioState, WifiList, WifiNetwork } from "./types";
import { usePoll } from "./usePoll";

export const LIST_POLL_MS = 6000;
export const ROW_SETTLE_MS = 1800;

export interface WifiViewProps {
  radios: RadioState;
  onToggle(on: boolean): void;
  onRefresh(): void;
}

function errorText(err: unknown): string {
  return typeof err === "string" ? err : err instanceof Error ? err.message : JSON.stringify(err);
}

export function WifiView({ radios, onToggle, onRefresh }: WifiViewProps) {
  const { t } = useI18n();
  const [list, setList] = useState<WifiNetwork[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState("");
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const on = radios.wifiPresent && radios.wifiOn;
  useEffect(() => {
    if (!on) setList(null);
  }, [on]);
  const load = useCallback(
    () =>
      invoke<WifiList>("wifi_list").then(
        (l) => {
          if (mounted.current) setList(Array.isArray(l?.networks) ? l.networks : []);
        },
        (err) => console.error("wifi_list gagal:", err),
      ),
    [],
  );
  const reload = usePoll(load, LIST_POLL_MS, on);

  const click = (n: WifiNetwork) => {
    if (busy !== null) return;
    setError("");
    setBusy(n.ssid);
    const call = n.connected
      ? invoke("wifi_disconnect")
      : n.saved
        ? invoke("wifi_connect", { ssid: n.ssid })
        : invoke("system_open_page", { page: "wifi" });
    call.catch((err) => {
      if (mounted.current) setError(errorText(err));
    });
    setTimeout(() => {
      if (!mounted.current) return;
      setBusy(null);
      reload();
      onRefresh();
    }, ROW_SETTLE_MS);
  };

  let body;
  if (!radios.wifiPresent) body = <ListPlaceholder text={t("net.wifi.noAdapter")} />;
  else if (!radios.wifiOn) body = <ListPlaceholder text={t("net.wifi.off")} />;
  else if (list === null) body = <ListPlaceholder text={t("net.wifi.searching")} loading />;
  else if (list.length === 0) body = <ListPlaceholder text={t("net.wifi.none")} />;
  else
    body = list.map((n) => (
      <NetworkRow
        key={n.ssid}
        name={n.ssid}
        note={t(n.connected ? "net.connected" : n.saved ? "net.saved" : "net.needPassword")}
        active={n.connected}
        busy={busy === n.ssid}
        right={<SignalBars signal={n.signal} />}
        onClick={() => click(n)}
      />
    ));

  return (
    <ListScroller>
      <RadioSwitchRow title={t("menu.wifi")} icon={WIFI_ICON} on={radios.wifiOn} disabled={!radios.wifiPresent} onToggle={onToggle} />
      <ScrollArea>
        {body}
        {error && (
          // Up to three lines: a refusal names what was looked for, which one
          // line cut short would hide.
          <div data-wifi-error data-tip={error} style={{ color: "#FF6B6B", fontSize: 11, padding: "6px 12px", overflowWrap: "anywhere", display: "-webkit-box", WebkitBoxOrient: "vertical", WebkitLineClamp: 3, overflow: "hidden" }}>
            {error}
          </div>
        )}
      </ScrollArea>
    </ListScroller>
  );
}

export interface BluetoothViewProps {
  radios: RadioState;
  onToggle(on: boolean): void;
}

export function BluetoothView({ radios, onToggle }: BluetoothViewProps) {
  const { t } = useI18n();
  const [list, setList] = useState<BluetoothDevice[] | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const on = radios.bluetoothPresent && radios.bluetoothOn;
  useEffect(() => {
    if (!on) setList(null);
  }, [on]);
  const load = useCallback(
    () =>
      invoke<BluetoothDevice[]>("bluetooth_list").then(
        (l) => {
          if (mounted.current) setList(Array.isArray(l) ? l : []);
        },
        (err) => {
          console.error("bluetooth_list gagal:", err);
          if (mounted.current) setList([]);
        },
      ),
    [],
  );
  usePoll(load, LIST_POLL_MS, on);
  const openSettings = () => void invoke("system_open_page", { page: "bluetooth" }).catch(() => {});

  let body;
  if (!radios.bluetoothPresent) body = <ListPlaceholder text={t("net.bt.noAdapter")} />;
  else if (!radios.bluetoothOn) body = <ListPlaceholder text={t("net.bt.off")} />;
  else if (list === null) body = <ListPlaceholder text={t("net.bt.loading")} loading />;
  else
    body = (
      <>
        {list.map((d) => (
          <NetworkRow
            key={d.id}
            name={d.name}
            note={t(d.connected ? "net.connected" : "net.bt.paired")}
            active={d.connected}
            onClick={openSettings}
          />
        ))}
        <NetworkRow name={t("net.bt.add")} onClick={openSettings} />
      </>
    );

  return (
    <ListScroller>
      <RadioSwitchRow
        title={t("menu.bluetooth")}
        icon={BLUETOOTH_ICON}
        on={radios.bluetoothOn}
        disabled={!radios.bluetoothPresent}
        onToggle={onToggle}
      />
      <ScrollArea>{body}</ScrollArea>
    </ListScroller>
  );
}
