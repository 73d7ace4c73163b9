// The notice layer the tarnel frame shows in place of its content.
import { AnimatePresence, motion } from "framer-motion";
import { MorphContent, VIEW_FADE } from "../shared";
import { BatteryHud } from "./BatteryHud";
import type { HudState } from "./hudState";

export interface HudViewProps {
  hud: HudState;
  width: number;
  height: number;
  onTap(): void;
  compact: boolean;
}

const LAYER = { position: "absolute", inset: 0 } as const;

export function HudView({ hud, width, height, onTap, compact }: HudViewProps) {
  if (hud.kind === "headset")
    return (
      <motion.div variants={VIEW_FADE} initial="initial" animate="animate" exit="exit" style={LAYER}>
        <BatteryHud hud={hud} onTap={onTap} compact={compact} />
      </motion.div>
    );
  const variant = compact ? "compact" : "expanded";
  return (
    <motion.div variants={VIEW_FADE} initial="initial" animate="animate" exit="exit" style={LAYER}>
      <AnimatePresence mode="wait" initial={false}>
        <MorphContent key={variant} variant={variant} width={width} height={height}>
          <BatteryHud hud={hud} onTap={onTap} compact={compact} />
        </MorphContent>
      </AnimatePresence>
    </motion.div>
  );
}
