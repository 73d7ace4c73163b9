// The file panel's rename view: one new name, or a base name that the native
// side numbers for several items.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { LoaderCircle } from "lucide-react";
import { GlassButton } from "../shared";
import { useI18n } from "../settings";
import type { FileItem } from "./model";

export function renameBaseName(item: FileItem): string {
  if (item.isDir || item.ext === "") return item.name;
  const dot = item.name.lastIndexOf(".");
  return dot > 0 ? item.name.slice(0, dot) : item.name;
}

export interface RenameFormProps {
  items: FileItem[];
  busy: boolean;
  onSubmit(name: string): void;
  onCancel(): void;
}

const FOCUS_DELAY_MS = 80;
const noFocus = (e: { preventDefault(): void }) => e.preventDefault();

export function RenameForm({ items, busy, onSubmit, onCancel }: RenameFormProps) {
  const { t } = useI18n();
  const first = items[0];
  const one = items.length === 1;
  const [value, setValue] = useState(() => (first ? (one ? first.name : renameBaseName(first)) : ""));
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => {
      const el = field.current;
      if (!el || !first) return;
      el.focus();
      if (one && !first.isDir && first.ext !== "") el.setSelectionRange(0, renameBaseName(first).length);
      else el.select();
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
    // The selection is made once, when the form opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const trimmed = value.trim();
  const submit = () => {
    if (trimmed !== "" && !busy) onSubmit(trimmed);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.key === "Enter") submit();
    else if (e.key === "Escape") onCancel();
  };
  const ext = first && !first.isDir && first.ext !== "" ? `.${first.ext}` : "";

  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10, paddingTop: 6 }}>
      <input
        ref={field}
        className="lg-field"
        value={value}
        disabled={busy}
        spellCheck={false}
        placeholder={t(one ? "filePanel.placeholderOne" : "filePanel.placeholderMany")}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={onKeyDown}
        onKeyUp={(e) => e.stopPropagation()}
        style={{ height: 42, borderRadius: 14, fontSize: 13, padding: "0 14px", color: "#fff", outline: "none" }}
      />
      {!one && (
        <div style={{ fontSize: 11.5, color: "rgba(255,255,255,0.5)" }}>
          {t("filePanel.renameResult", { name: trimmed || t("filePanel.nameFallback"), ext })}
        </div>
      )}
      <div style={{ display: "flex", gap: 8 }}>
        <GlassButton onMouseDown={noFocus} onClick={onCancel} style={{ flex: 1, height: 38, borderRadius: 14, fontSize: 13 }}>
          {t("fileMenu.cancel")}
        </GlassButton>
        <GlassButton
          variant="lit"
          onMouseDown={noFocus}
          onClick={submit}
          disabled={busy || trimmed === ""}
          style={{ flex: 1, height: 38, borderRadius: 14, fontSize: 13, display: "flex", alignItems: "center", justifyContent: "center", gap: 6 }}
        >
          {busy && <LoaderCircle size={14} className="animate-spin" />}
          {t("fileAction.rename")}
        </GlassButton>
      </div>
    </div>
  );
}
