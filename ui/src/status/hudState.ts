// The heads-up notices the controller shows, and the per-kind tables the
// tarnel frame sizes its shape from.

export type HudKind = "charging" | "low" | "saver" | "headset";

export interface HudState {
  kind: HudKind;
  percent: number;
  level?: number | null;
  pending?: boolean;
  name?: string;
  connected?: boolean;
  phase?: "pill" | "full";
}

export const HUD_SIZES: Record<HudKind, { w: number; h: number }> = {
  charging: { w: 380, h: 56 },
  low: { w: 380, h: 56 },
  saver: { w: 380, h: 56 },
  headset: { w: 310, h: 56 },
};

export const HUD_COMPACT_WIDTHS: Record<HudKind, number> = {
  charging: 240,
  low: 316,
  saver: 288,
  headset: 196,
};

// For a headset notice, counted after its pill phase.
export const HUD_DURATION_MS: Record<HudKind, number> = {
  charging: 3200,
  low: 9000,
  saver: 3000,
  headset: 3000,
};

export const HEADSET_PILL_MS = 1400;

export function isCompactHud(hud: HudState): boolean {
  return !(hud.kind === "headset" && hud.phase === "full");
}
