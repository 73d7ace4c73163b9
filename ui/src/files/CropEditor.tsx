// The crop editor: a preview of one image with a frame the user moves and
// resizes, a fixed ratio or typed sizes; the host applies the rectangle.
// Its texts are fixed Indonesian.
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { LoaderCircle, X } from "lucide-react";
import { invoke } from "../bridge";
import {
  applyTypedSize,
  cropRectToApply,
  cropScale,
  dragCropRect,
  fitAspect,
  isCropDirty,
  type CropBox,
  type CropHandle,
} from "./cropMath";
import type { CropRect } from "./useFileDrop";

export const CROP_PANEL_PADDING = 20;
export const CROP_VIEW_WIDTH = 400;
export const CROP_VIEW_HEIGHT = 330;
export const CROP_ACCENT = "#4f7cff";

export const CROP_ASPECT_PRESETS: ReadonlyArray<{ label: string; value: number | null }> = [
  { label: "Bebas", value: null },
  { label: "1:1", value: 1 },
  { label: "16:9", value: 16 / 9 },
  { label: "9:16", value: 9 / 16 },
  { label: "4:3", value: 4 / 3 },
  { label: "3:4", value: 3 / 4 },
];

export const CROP_PALETTES = {
  light: {
    bg: "rgba(255,255,255,0.88)",
    ink: "#1C1C1E",
    border: "border-white/70",
    sub: "text-neutral-600",
    dim: "text-neutral-500",
    btn: "bg-black/[0.06] hover:bg-black/10",
    seg: "bg-black/[0.06]",
    box: "bg-black/[0.04]",
    input: "border-black/10 bg-white/90",
  },
  dark: {
    bg: "#050506",
    ink: "#FFFFFF",
    border: "border-white/10",
    sub: "text-white/60",
    dim: "text-white/50",
    btn: "bg-white/10 hover:bg-white/[0.17]",
    seg: "bg-white/10",
    box: "bg-white/[0.06]",
    input: "border-white/10 bg-white/10",
  },
} as const;

export const CROP_HANDLES: ReadonlyArray<{ id: CropHandle; left: string; top: string; w: number; h: number; cursor: string }> = [
  { id: "nw", left: "0%", top: "0%", w: 12, h: 12, cursor: "nwse-resize" },
  { id: "ne", left: "100%", top: "0%", w: 12, h: 12, cursor: "nesw-resize" },
  { id: "sw", left: "0%", top: "100%", w: 12, h: 12, cursor: "nesw-resize" },
  { id: "se", left: "100%", top: "100%", w: 12, h: 12, cursor: "nwse-resize" },
  { id: "n", left: "50%", top: "0%", w: 24, h: 6, cursor: "ns-resize" },
  { id: "s", left: "50%", top: "100%", w: 24, h: 6, cursor: "ns-resize" },
  { id: "w", left: "0%", top: "50%", w: 6, h: 24, cursor: "ew-resize" },
  { id: "e", left: "100%", top: "50%", w: 6, h: 24, cursor: "ew-resize" },
];

interface CropPreview {
  dataUrl: string;
  width: number;
  height: number;
}

export interface CropEditorProps {
  path: string;
  x: number;
  y: number;
  busy: boolean;
  message?: string | null;
  theme?: "light" | "dark";
  onBack?: () => void;
  onDirtyChange?: (dirty: boolean) => void;
  onApply(rect: CropRect): void;
  onClose(): void;
}

interface Drag {
  handle: CropHandle;
  x: number;
  y: number;
  rect: CropBox;
}

const GRID_LINE = { position: "absolute", background: "rgba(255,255,255,0.35)", pointerEvents: "none" } as const;

export function CropEditor({ path, x, y, busy, message, theme = "light", onBack, onDirtyChange, onApply, onClose }: CropEditorProps) {
  const pal = CROP_PALETTES[theme];
  const [preview, setPreview] = useState<CropPreview | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [rect, setRect] = useState<CropBox>({ x: 0, y: 0, w: 1, h: 1 });
  const [ratio, setRatio] = useState<number | null>(null);
  const [typed, setTyped] = useState<{ w: string | null; h: string | null }>({ w: null, h: null });
  const drag = useRef<Drag | null>(null);

  useEffect(() => {
    let current = true;
    setPreview(null);
    setLoadError(null);
    invoke<CropPreview>("file_crop_preview", { path }).then(
      (p) => {
        if (!current) return;
        setPreview(p);
        setRect({ x: 0, y: 0, w: p.width, h: p.height });
        setRatio(null);
      },
      (err) => {
        if (current) setLoadError(typeof err === "string" ? err : "Gagal membuka gambar");
      },
    );
    return () => {
      current = false;
    };
  }, [path]);

  const W = preview?.width || 1;
  const H = preview?.height || 1;
  const E = cropScale(W, H);
  const dirty = isCropDirty(rect, ratio, W, H);
  const locked = !preview || busy;

  const lastDirty = useRef<boolean | null>(null);
  useLayoutEffect(() => {
    if (lastDirty.current === dirty) return;
    lastDirty.current = dirty;
    onDirtyChange?.(dirty);
  });

  const startDrag = (handle: CropHandle) => (e: PointerEvent<HTMLElement>) => {
    if (locked) return;
    e.stopPropagation();
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { handle, x: e.clientX, y: e.clientY, rect };
  };
  const onMove = (e: PointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    setRect(dragCropRect(d.handle, d.rect, (e.clientX - d.x) / E, (e.clientY - d.y) / E, ratio, W, H));
    setTyped({ w: null, h: null });
  };
  const endDrag = () => {
    drag.current = null;
  };

  const choose = (value: number | null) => {
    setRatio(value);
    setTyped({ w: null, h: null });
    if (value !== null) setRect((r) => fitAspect(r, value, W, H));
  };

  const commit = (field: "w" | "h") => {
    const text = typed[field];
    setTyped((tv) => ({ ...tv, [field]: null }));
    if (text === null) return;
    const n = Math.round(Number(text));
    if (text === "" || !Number.isFinite(n) || n < 1) return;
    setRect((r) => applyTypedSize(r, field, n, ratio, W, H));
  };

  const reset = () => {
    setRatio(null);
    setTyped({ w: null, h: null });
    setRect({ x: 0, y: 0, w: W, h: H });
  };

  const apply = () => {
    if (locked) return;
    onApply(cropRectToApply(rect, W, H));
  };

  const onPanelClick = (e: MouseEvent<HTMLDivElement>) => {
    e.stopPropagation();
    const target = e.target as HTMLElement;
    if (dirty || busy || target.closest("button, input, [data-keep]")) return;
    onBack?.();
  };

  const field = (key: "w" | "h") => (
    <input
      aria-label={key === "w" ? "Lebar" : "Tinggi"}
      inputMode="numeric"
      disabled={locked}
      value={typed[key] ?? String(Math.round(key === "w" ? rect.w : rect.h))}
      onChange={(e) => {
        const digits = e.target.value.replace(/\D/g, "");
        setTyped((tv) => ({ ...tv, [key]: digits }));
      }}
      onFocus={(e) => e.currentTarget.select()}
      onKeyDown={(e) => {
        if (e.key === "Enter") e.currentTarget.blur();
      }}
      onBlur={() => commit(key)}
      className={`border ${pal.input} focus:border-[#4f7cff] outline-none`}
      style={{ width: 84, height: 32, borderRadius: 9, textAlign: "center", fontSize: 14, fontVariantNumeric: "tabular-nums", color: pal.ink }}
    />
  );

  return (
    <div
      data-radial-root
      data-crop-editor
      className={`border ${pal.border}`}
      onClick={onPanelClick}
      style={{
        position: "fixed",
        left: x,
        top: y,
        width: 440,
        height: 600,
        padding: CROP_PANEL_PADDING,
        boxSizing: "border-box",
        borderRadius: 28,
        background: pal.bg,
        color: pal.ink,
        boxShadow: "0 24px 60px rgba(0,0,0,0.35)",
        display: "flex",
        flexDirection: "column",
      }}
    >
      <div style={{ position: "relative", height: 38, display: "flex", alignItems: "center", justifyContent: "center", flex: "none" }}>
        <button
          type="button"
          aria-label="Tutup"
          onClick={onClose}
          className={pal.btn}
          style={{ position: "absolute", left: 0, width: 34, height: 34, borderRadius: 17, display: "grid", placeItems: "center" }}
        >
          <X size={17} />
        </button>
        <span style={{ fontSize: 17, fontWeight: 600 }}>Potong Gambar</span>
      </div>

      <div
        data-keep
        className={pal.box}
        style={{ marginTop: 12, width: CROP_VIEW_WIDTH, height: CROP_VIEW_HEIGHT, borderRadius: 14, display: "grid", placeItems: "center", flex: "none", overflow: "hidden" }}
      >
        {preview ? (
          <div style={{ position: "relative", width: W * E, height: H * E, overflow: "hidden", touchAction: "none" }}>
            <img src={preview.dataUrl} alt="" draggable={false} style={{ width: "100%", height: "100%", display: "block", pointerEvents: "none" }} />
            <div
              data-crop-frame
              onPointerDown={startDrag("move")}
              onPointerMove={onMove}
              onPointerUp={endDrag}
              onPointerCancel={endDrag}
              style={{
                position: "absolute",
                left: rect.x * E,
                top: rect.y * E,
                width: rect.w * E,
                height: rect.h * E,
                outline: "2px solid #fff",
                boxShadow: "0 0 0 4000px rgba(28,28,36,0.55)",
                cursor: "move",
              }}
            >
              <div style={{ ...GRID_LINE, left: "33.33%", top: 0, bottom: 0, width: 1 }} />
              <div style={{ ...GRID_LINE, left: "66.66%", top: 0, bottom: 0, width: 1 }} />
              <div style={{ ...GRID_LINE, top: "33.33%", left: 0, right: 0, height: 1 }} />
              <div style={{ ...GRID_LINE, top: "66.66%", left: 0, right: 0, height: 1 }} />
              {CROP_HANDLES.map((hd) => (
                <div
                  key={hd.id}
                  data-handle={hd.id}
                  onPointerDown={startDrag(hd.id)}
                  onPointerMove={onMove}
                  onPointerUp={endDrag}
                  onPointerCancel={endDrag}
                  style={{
                    position: "absolute",
                    left: hd.left,
                    top: hd.top,
                    width: hd.w,
                    height: hd.h,
                    transform: "translate(-50%, -50%)",
                    background: CROP_ACCENT,
                    borderRadius: 3,
                    cursor: hd.cursor,
                  }}
                />
              ))}
            </div>
          </div>
        ) : loadError ? (
          <span className={pal.dim} style={{ fontSize: 12, padding: 16, textAlign: "center" }}>
            {loadError}
          </span>
        ) : (
          <LoaderCircle size={20} className={`animate-spin ${pal.dim}`} />
        )}
      </div>

      <div style={{ marginTop: 16, display: "flex", alignItems: "center", justifyContent: "space-between", flex: "none" }}>
        <span className={pal.sub} style={{ fontSize: 13 }}>
          Rasio aspek
        </span>
        <div className={pal.seg} style={{ display: "flex", borderRadius: 9, padding: 2, gap: 2 }}>
          {CROP_ASPECT_PRESETS.map((p) => {
            const selected = p.value === ratio;
            return (
              <button
                key={p.label}
                type="button"
                disabled={locked}
                aria-pressed={selected}
                onClick={() => choose(p.value)}
                style={{
                  height: 26,
                  minWidth: 42,
                  padding: "0 6px",
                  borderRadius: 7,
                  fontSize: 12.5,
                  background: selected ? CROP_ACCENT : "transparent",
                  color: selected ? "#fff" : undefined,
                }}
              >
                {p.label}
              </button>
            );
          })}
        </div>
      </div>

      <div style={{ marginTop: 12, display: "flex", alignItems: "center", gap: 8, fontSize: 13, flex: "none" }}>
        <span className={pal.sub}>Lebar</span>
        {field("w")}
        <span className={pal.sub}>Tinggi</span>
        {field("h")}
        <span className={pal.sub}>px</span>
      </div>

      <div style={{ flex: 1 }} />

      {(message || loadError) && (
        <div data-tip={message || loadError || ""} style={{ fontSize: 12, color: "#D92D20", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", marginBottom: 8 }}>
          {message || loadError}
        </div>
      )}

      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center", flex: "none" }}>
        <button
          type="button"
          disabled={locked || !dirty}
          onClick={reset}
          className={dirty ? "" : pal.btn}
          style={{
            height: 34,
            padding: "0 14px",
            borderRadius: 17,
            fontSize: 13,
            background: dirty ? "#fff" : undefined,
            color: dirty ? "#000" : undefined,
            opacity: dirty ? 1 : 0.5,
            cursor: dirty ? "pointer" : "not-allowed",
          }}
        >
          Atur ulang
        </button>
        <button
          type="button"
          disabled={locked}
          onClick={apply}
          style={{
            height: 34,
            minWidth: 84,
            padding: "0 16px",
            borderRadius: 17,
            background: CROP_ACCENT,
            color: "#fff",
            fontWeight: 600,
            fontSize: 13,
            display: "grid",
            placeItems: "center",
          }}
        >
          {busy ? <LoaderCircle size={16} className="animate-spin" /> : "Terapkan"}
        </button>
      </div>
    </div>
  );
}
