import { useEffect, useId, useState } from "react";
import { useSettingsPalette } from "../palettes";

export interface SettingSliderProps {
  title: string;
  desc?: string;
  value: number;
  min: number;
  max: number;
  display: (value: number) => string;
  onCommit: (value: number) => void;
  dense?: boolean;
}

/**
 * A range input that only previews while dragged and saves once, on release:
 * a drag must not send a save for every pixel it passes.
 */
export function SettingSlider({ title, desc, value, min, max, display, onCommit, dense = false }: SettingSliderProps) {
  const palette = useSettingsPalette();
  const [local, setLocal] = useState(value);
  const id = useId();
  useEffect(() => setLocal(value), [value]);

  const release = () => {
    if (local !== value) onCommit(local);
  };

  return (
    <div className={dense ? "py-1.5" : "px-4 py-3"} dir="ltr">
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <label htmlFor={id} className={`block ${dense ? "text-[12px]" : "text-[13px]"} font-semibold ${palette.text}`}>
            {title}
          </label>
          {desc && <div className={`mt-0.5 text-[11.5px] leading-snug ${palette.muted}`}>{desc}</div>}
        </div>
        <span data-slider-value className={`shrink-0 rounded-md px-2 py-0.5 text-[11.5px] tabular-nums ${palette.chip}`}>
          {display(local)}
        </span>
      </div>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={1}
        value={local}
        dir="ltr"
        onChange={(e) => setLocal(Number(e.target.value))}
        onPointerUp={release}
        onKeyUp={release}
        onBlur={release}
        className={`${dense ? "mt-1" : "mt-2"} w-full accent-sky-400`}
      />
    </div>
  );
}
