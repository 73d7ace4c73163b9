// The view hosted in the shape, first match wins.
//
// How a feature's view plugs in: the feature exports its view component from
// its views module (`../media/views`, `../clock/views`, ...), which the frame
// loads as a chunk after its first frame (laterViews.ts); add what it needs from the frame to `ViewInput` (filled in Tarnel.tsx from
// the frame state) and return it from its case below, keyed so that a change
// of view fades (`VIEW_FADE`), wrapped in `MorphContent` of the size the
// frame gives it. The order of the checks is the order the views win:
// heads-up, quick menu, player, timers, file panel, paste panel.
import type { ReactNode } from "react";
import { File } from "lucide-react";
import type { MediaPlayerProps, MusicVolume } from "../media";
import { MorphContent, type Size, type TarnelMode } from "../shared";
import type { FrameDrop, FrameHud, FrameTimer, FrameTrack } from "./features";
import { CompactTimer, CropEditor, ExpandedTimer, FilePanel, HudView, MediaPlayer, MenuView, MusicVolumeHud, PastePanel } from "./laterViews";
import type { FrameMenu } from "./useFrameState";

export interface ViewInput {
  hudCounts: boolean;
  hud: FrameHud;
  compactHud: boolean;
  mode: TarnelMode;
  big: boolean;
  mini: boolean;
  compactWidth: number;
  bubbleSize: number;
  volumeHudOpen: boolean;
  drop: FrameDrop;
  timer: FrameTimer | null;
  // While the shape squeezes and releases after a collapse, compact views wait.
  collapseDelay: number | undefined;
  expandedSize: Size;
  menu: FrameMenu;
  track: FrameTrack;
  onTogglePlay?: () => void;
  onNextTrack?: () => void;
  onSeek?: (secs: number) => void;
  // The player: its props from the frame, keyed by the swap counter.
  music: MediaPlayerProps;
  swapCounter: number;
  volume: MusicVolume;
}

export interface FrameView {
  key: string;
  node: ReactNode;
}

export function frameView(v: ViewInput): FrameView | null {
  // Notices: the heads-up view, in the compact shape or the expanded one.
  if (v.hudCounts) {
    const state = v.hud.state;
    if (!state) return null;
    return {
      key: "hud",
      node: (
        <HudView
          hud={state}
          compact={v.compactHud}
          width={v.compactHud ? v.compactWidth : v.expandedSize.w}
          height={v.compactHud ? v.bubbleSize : v.expandedSize.h}
          onTap={v.hud.onTap}
        />
      ),
    };
  }
  switch (v.mode) {
    // Quick menu: `MenuPanel` with the frame's places.
    case "menu":
      return {
        key: "menu",
        node: (
          <MorphContent variant="expanded" width={v.expandedSize.w} height={v.expandedSize.h}>
            <MenuView
              theme={v.menu.theme}
              view={v.menu.view}
              onViewChange={v.menu.setView}
              onClose={v.menu.close}
              onBusyChange={v.menu.setBusy}
              hud={v.menu.hud}
              onHudChange={v.menu.setHud}
              track={v.track}
              onTogglePlay={v.onTogglePlay}
              onNextTrack={v.onNextTrack}
              onSeek={v.onSeek}
            />
          </MorphContent>
        ),
      };
    // Player: the volume heads-up or `MediaPlayer`.
    case "music":
      if (v.volumeHudOpen) {
        return {
          key: "music-volume",
          node: (
            <MorphContent variant="expanded" width={v.expandedSize.w} height={v.expandedSize.h}>
              <MusicVolumeHud
                level={v.volume.volumeStatus.level}
                onChange={v.volume.setVolumeLevel}
                onChangeStart={v.volume.beginVolumeChange}
                onClose={v.volume.closeVolumeHud}
              />
            </MorphContent>
          ),
        };
      }
      return { key: `music-${v.swapCounter}`, node: <MediaPlayer {...v.music} /> };
    // Timers: `ExpandedTimer` when big, nothing when mini, else `CompactTimer`.
    case "timer": {
      const timer = v.timer;
      if (!timer?.active || v.mini) return null;
      if (v.big)
        return {
          key: "timer-expanded",
          node: (
            <MorphContent variant="expanded" width={v.expandedSize.w} height={v.expandedSize.h}>
              <ExpandedTimer clock={timer} onPause={timer.toggle} onStop={timer.stop} />
            </MorphContent>
          ),
        };
      return {
        key: "timer-compact",
        node: (
          <MorphContent variant="compact" width={v.compactWidth} height={v.bubbleSize} delay={v.collapseDelay}>
            <CompactTimer clock={timer} />
          </MorphContent>
        ),
      };
    }
    // Paste panel.
    case "paste": {
      const paste = v.drop.controller?.paste;
      if (!paste || v.mini) return null;
      const c = v.drop.controller!;
      return {
        key: "paste",
        node: (
          <MorphContent variant="compact" width={v.compactWidth} height={v.bubbleSize}>
            <PastePanel paste={paste} onPaste={c.pasteRun} onBrowse={c.pasteBrowse} onDismiss={c.pasteDismiss} />
          </MorphContent>
        ),
      };
    }
    // File panel: `CropEditor` or `FilePanel` when big; the chip until then.
    case "file":
      if (!v.drop.active || v.mini) return null;
      if (v.big) {
        const c = v.drop.controller;
        if (!c) return null;
        if (c.view === "crop" && c.items[0])
          return {
            key: "file-crop",
            node: (
              <MorphContent variant="expanded" width={v.expandedSize.w} height={v.expandedSize.h}>
                <CropEditor
                  path={c.items[0].path}
                  x={0}
                  y={0}
                  theme="dark"
                  busy={c.status.crop === "running"}
                  message={c.message}
                  onBack={c.back}
                  onApply={c.cropRun}
                  onClose={c.clear}
                />
              </MorphContent>
            ),
          };
        return {
          key: "file-panel",
          node: (
            <MorphContent variant="expanded" width={v.expandedSize.w} height={v.expandedSize.h}>
              <FilePanel
                items={c.items}
                actions={c.actions}
                hovering={c.hovering}
                hoverId={c.hoverId}
                armedId={c.armedId}
                status={c.status}
                message={c.message}
                view={c.view}
                propsState={c.propsState}
                onRun={c.run}
                onRename={c.renameRun}
                onBack={c.back}
                onClose={c.clear}
              />
            </MorphContent>
          ),
        };
      }
      return {
        key: "file-compact",
        node: (
          <MorphContent variant="compact" width={v.compactWidth} height={v.bubbleSize} delay={v.collapseDelay}>
            <FileChip name={v.drop.firstName} />
          </MorphContent>
        ),
      };
    default:
      return null;
  }
}

function FileChip({ name }: { name: string | null }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8, height: "100%", padding: "0 10px" }}>
      <div
        style={{
          width: 26,
          height: 26,
          flex: "none",
          borderRadius: 8,
          background: "rgba(255, 255, 255, 0.1)",
          display: "grid",
          placeItems: "center",
        }}
      >
        <File size={14} />
      </div>
      <span
        style={{ fontSize: 11, fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}
      >
        {name ?? "File"}
      </span>
    </div>
  );
}
