import { useSettingsPalette } from "../palettes";

export interface SegmentedOption<T extends string> {
  id: T;
  label: string;
}

export interface SegmentedControlProps<T extends string> {
  value: T;
  options: readonly SegmentedOption<T>[];
  onChange: (id: T) => void;
  disabled?: boolean;
  label?: string;
}

export function SegmentedControl<T extends string>({ value, options, onChange, disabled = false, label }: SegmentedControlProps<T>) {
  const palette = useSettingsPalette();
  return (
    <div
      role="radiogroup"
      aria-label={label}
      aria-disabled={disabled || undefined}
      className={`inline-flex shrink-0 rounded-[10px] p-[3px] ${palette.control} ${disabled ? "pointer-events-none opacity-40" : ""}`}
    >
      {options.map((o) => {
        const on = o.id === value;
        return (
          <button
            key={o.id}
            type="button"
            role="radio"
            aria-checked={on}
            disabled={disabled}
            onClick={() => onChange(o.id)}
            className={`h-[26px] rounded-[8px] px-3 text-[12px] font-medium transition-colors ${
              on ? "bg-white text-[#1d1d1f] shadow-[0_1px_3px_rgba(0,0,0,0.18)]" : palette.segmentIdle
            }`}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
