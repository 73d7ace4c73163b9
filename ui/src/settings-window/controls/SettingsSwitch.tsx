import { motion } from "framer-motion";
import { useSettingsPalette } from "../palettes";

export interface SettingsSwitchProps {
  checked: boolean;
  onChange: (next: boolean) => void;
  label: string;
  disabled?: boolean;
}

const KNOB_SPRING = { type: "spring", stiffness: 520, damping: 32 } as const;

export function SettingsSwitch({ checked, onChange, label, disabled = false }: SettingsSwitchProps) {
  const palette = useSettingsPalette();
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      // The knob's travel is physical, so the switch never mirrors.
      dir="ltr"
      className={`relative h-[26px] w-[44px] shrink-0 rounded-full transition-colors duration-200 ${
        checked ? "bg-[#34C759]" : palette.toggleOff
      } ${disabled ? "cursor-default opacity-40" : "cursor-pointer"}`}
    >
      <motion.span
        className="absolute top-[3px] h-5 w-5 rounded-full bg-white shadow-[0_1px_3px_rgba(0,0,0,0.3)]"
        initial={false}
        animate={{ left: checked ? 21 : 3 }}
        transition={KNOB_SPRING}
      />
    </button>
  );
}
