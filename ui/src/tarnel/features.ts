// What the frame takes from the other features of the tarnel (player,
// timers, quick menu, file panel, notices). Until a feature lands, its hook
// here gives the neutral value, so the frame shows only what it has. The
// views and what the quick menu hosts come later, in chunks (laterViews.ts).
//
// How a feature plugs in: it exports its hook from its public module
// (`../media`, `../clock`, `../status`, `../files`, `../widgets`, ...) and
// the matching stub below calls it, adapting its result to the Frame* type
// (widen the type rather than making the frame import the feature's
// internals). Its view mounts in views.tsx. Features never import each
// other or the frame: what one needs of another, the frame hands it.
import { useMemo } from "react";
import { useLocalTimer, type TimerState } from "../clock";
import {
  EMPTY_MEDIA_TRACK,
  useMusicVolume,
  useSecondaryMedia,
  type MediaTrack,
  type MusicVolume,
  type SecondaryMedia,
} from "../media";
import { filePanelSize, readPastePayload, useFileDrop, type FileDropController } from "../files";
import type { Size } from "../shared";
import { HUD_COMPACT_WIDTHS, HUD_SIZES, isCompactHud, useHudController, type HudState } from "../status";

// The track the player shows (the media feature's track model).
export type FrameTrack = MediaTrack;

export const EMPTY_TRACK: FrameTrack = EMPTY_MEDIA_TRACK;

// A timer the frame shows: the local countdown or the Clock mirror.
export type FrameTimer = TimerState;

export interface FrameHud {
  // A heads-up that counts (the frame hides it while the menu is open).
  shown: boolean;
  compact: boolean; // drawn in the compact shape
  compactWidth: number; // its compact width before the offset
  size: Size; // its expanded size
  state: HudState | null; // what the notice view draws
  dismiss(): void;
  onTap(): void;
}

export const NO_HUD: FrameHud = {
  shown: false,
  compact: false,
  compactWidth: 0,
  size: { w: 0, h: 0 },
  state: null,
  dismiss() {},
  onTap() {},
};

export interface FrameDrop {
  active: boolean;
  hovering: boolean;
  pastePending: boolean;
  view: string; // "menu", "crop", ...
  actionCount: number;
  firstName: string | null;
  clear(): void;
  adoptPaste(payload: unknown): void;
  // The whole controller, for the file views; null until the feature runs.
  controller: FileDropController | null;
}

export const NO_DROP: FrameDrop = {
  active: false,
  hovering: false,
  pastePending: false,
  view: "menu",
  actionCount: 0,
  firstName: null,
  clear() {},
  adoptPaste() {},
  controller: null,
};

export interface FrameDropOptions {
  enabled: boolean;
  sounds: boolean;
}

// The file tools' drop controller.
export function useFrameDrop(opts: FrameDropOptions): FrameDrop {
  const c = useFileDrop({ enabled: opts.enabled, sounds: opts.sounds, crop: true });
  return useMemo(
    () => ({
      active: c.active,
      hovering: c.hovering,
      pastePending: c.paste !== null,
      view: c.view,
      actionCount: c.actions.length,
      firstName: c.items[0]?.name ?? null,
      clear: c.clear,
      adoptPaste(payload: unknown) {
        const read = readPastePayload(payload);
        if (read) c.adoptPaste(read.items, read.mode);
      },
      controller: c,
    }),
    [c],
  );
}

// The heads-up notices' controller.
export function useFrameHud(): FrameHud {
  const { hud, dismiss, onTap } = useHudController();
  return useMemo(
    () =>
      hud
        ? {
            shown: true,
            compact: isCompactHud(hud),
            compactWidth: HUD_COMPACT_WIDTHS[hud.kind],
            size: HUD_SIZES[hud.kind],
            state: hud,
            dismiss,
            onTap,
          }
        : { ...NO_HUD, dismiss, onTap },
    [hud, dismiss, onTap],
  );
}

// The clock's local countdown, which wins over the mirrored Clock timer.
export function useFrameLocalTimer(): FrameTimer | null {
  return useLocalTimer();
}

// A second media session playing at the same time.
export function useFrameSecondMedia(): SecondaryMedia | null {
  return useSecondaryMedia();
}

// Size of the file panel for a number of actions.
export function frameFilePanelSize(actions: number): Size {
  return filePanelSize(actions);
}

// The music volume heads-up of the expanded player.
export function useFrameMusicVolume(enabled: boolean): MusicVolume & { open: boolean } {
  const v = useMusicVolume(enabled);
  return { ...v, open: v.volumeHudOpen };
}

// The usage heartbeat's consent and location, run while the frame is mounted.
export function useFrameTracking(): void {}
