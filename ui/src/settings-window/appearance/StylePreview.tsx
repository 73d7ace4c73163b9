import { ShoulderCorners, TARNEL_BLACK } from "../../shared";
import type { SizeMode, TarnelStyle } from "../../settings";
import { PREVIEW_BACKDROP } from "../previewBackdrop";
import { previewGeometry } from "./appearanceModel";

export interface StylePreviewProps {
  style: TarnelStyle;
  shoulder: number;
  dw?: number;
  dh?: number;
  dtop?: number;
  mode?: SizeMode;
}

/** The tarnel's shape in miniature, drawn with the frame's own corners. */
export function StylePreview({ style, shoulder, dw = 0, dh = 0, dtop = 0, mode = "compact" }: StylePreviewProps) {
  const g = previewGeometry(style, shoulder, dw, dh, dtop, mode);
  const top = g.flatTop ? 0 : g.radius;
  return (
    <div
      dir="ltr"
      data-preview={style}
      className="relative h-[78px] w-full overflow-hidden rounded-xl"
      style={{ background: PREVIEW_BACKDROP }}
    >
      <div
        data-preview-shape
        className="absolute left-1/2 -translate-x-1/2"
        style={{
          top: g.top,
          width: g.width,
          height: g.height,
          background: TARNEL_BLACK,
          borderRadius: `${top}px ${top}px ${g.radius}px ${g.radius}px`,
        }}
      >
        <ShoulderCorners size={g.shoulder} />
        <span className="absolute top-1/2 h-[9px] w-[9px] -translate-y-1/2 rounded-full bg-white/30" style={{ left: 14 }} />
        <span className="absolute top-1/2 h-[9px] w-[9px] -translate-y-1/2 rounded-full bg-emerald-400/80" style={{ right: 14 }} />
      </div>
    </div>
  );
}
