// Pieces shared by the Wi-Fi and Bluetooth views of the quick menu.
import { Loader2 } from "lucide-react";
import type { ReactNode } from "react";
import { useI18n } from "../settings";
import { litSignalBars } from "./types";

export interface RadioSwitchRowProps {
  title: string;
  icon: string;
  on: boolean;
  disabled: boolean;
  onToggle(on: boolean): void;
}

export function RadioSwitchRow({ title, icon, on, disabled, onToggle }: RadioSwitchRowProps) {
  const { t } = useI18n();
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 10, height: 26 }}>
      <img src={icon} alt="" width={18} height={18} style={{ filter: "invert(1)" }} />
      <span style={{ flex: 1, fontSize: 13, fontWeight: 600, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
        {title}
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={t(on ? "net.turnOff" : "net.turnOn", { title })}
        disabled={disabled}
        onClick={() => onToggle(!on)}
        style={{
          width: 36,
          height: 20,
          borderRadius: 10,
          border: "none",
          padding: 2,
          background: on ? "#34C759" : "rgba(255, 255, 255, 0.2)",
          opacity: disabled ? 0.4 : 1,
          cursor: disabled ? "not-allowed" : "pointer",
          transition: "background 0.2s",
        }}
      >
        <span
          style={{
            display: "block",
            width: 16,
            height: 16,
            borderRadius: 8,
            background: "#fff",
            transform: on ? "translateX(16px)" : "none",
            transition: "transform 0.2s",
          }}
        />
      </button>
    </div>
  );
}

export function ListPlaceholder({ text, loading = false }: { text: string; loading?: boolean }) {
  return (
    <div
      data-list-placeholder
      style={{ display: "flex", alignItems: "center", justifyContent: "center", gap: 8, padding: "24px 0", fontSize: 12, color: "rgba(255, 255, 255, 0.5)" }}
    >
      {loading && <Loader2 size={14} className="animate-spin" />}
      {text}
    </div>
  );
}

const BAR_HEIGHTS = [4, 6.6, 9.2, 11.8];

export function SignalBars({ signal }: { signal: number }) {
  const lit = litSignalBars(signal);
  return (
    <span data-signal={signal} style={{ display: "inline-flex", alignItems: "flex-end", gap: 1.5, height: 12 }}>
      {BAR_HEIGHTS.map((h, i) => (
        <span
          key={h}
          data-lit={lit[i]}
          style={{ width: 3, height: h, borderRadius: 1, background: lit[i] ? "#fff" : "rgba(255, 255, 255, 0.25)" }}
        />
      ))}
    </span>
  );
}

export interface NetworkRowProps {
  name: string;
  note?: string;
  active?: boolean;
  busy?: boolean;
  right?: ReactNode;
  onClick?: () => void;
}

export function NetworkRow({ name, note, active = false, busy = false, right, onClick }: NetworkRowProps) {
  return (
    <button
      type="button"
      data-network-row={name}
      disabled={!onClick || busy}
      onClick={onClick}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        width: "100%",
        minHeight: 34,
        padding: "0 12px",
        borderRadius: 12,
        border: "none",
        color: "#fff",
        textAlign: "start",
        background: active ? "rgba(120, 190, 255, 0.18)" : "transparent",
        cursor: onClick && !busy ? "pointer" : "default",
      }}
    >
      <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
        <span style={{ fontSize: 13, fontWeight: 500, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>{name}</span>
        {note && <span style={{ fontSize: 10.5, color: "rgba(255, 255, 255, 0.55)" }}>{note}</span>}
      </span>
      {busy ? <Loader2 size={14} className="animate-spin" /> : right}
    </button>
  );
}

// 18-px padding and a scroll area without a visible scrollbar.
export function ListScroller({ children }: { children: ReactNode }) {
  return (
    <div style={{ padding: 18, height: "100%", display: "flex", flexDirection: "column", gap: 10, boxSizing: "border-box", color: "#fff" }}>
      {children}
    </div>
  );
}

export function ScrollArea({ children }: { children: ReactNode }) {
  return (
    <div className="tarnel-noscrollbar" style={{ flex: 1, minHeight: 0, overflowY: "auto", scrollbarWidth: "none" }}>
      {children}
    </div>
  );
}
