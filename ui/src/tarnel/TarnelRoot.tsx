// The page of the `main` window: the tarnel frame on a transparent page.
import { useCallback, useState } from "react";
import { useBackendEvent } from "../bridge";
import { useClockTimerMirror } from "../clock";
import { LanguageProvider, useSettings } from "../settings";
import { GooeyFilter, useFirstFrameMark } from "../shared";
import { useChargingSound } from "../status";
import { useTracking } from "../widgets";
import { EMPTY_TRACK, type FrameTrack } from "./features";
import { nextActiveWidget, type ActiveWidget } from "./geometry";
import { Tarnel, type TarnelProps } from "./Tarnel";

const PAGE_CSS = `html, body, #root { margin: 0; padding: 0; overflow: hidden; background: transparent; }`;

interface MediaStatus {
  title?: unknown;
  artist?: unknown;
  is_playing?: unknown;
  album_art?: unknown;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function TarnelRoot() {
  const [activeWidget, setActiveWidget] = useState<ActiveWidget>("idle");
  // The player's track model replaces this plain copy of the last report.
  const [track, setTrack] = useState<FrameTrack>(EMPTY_TRACK);
  const clockTimer = useClockTimerMirror();

  useBackendEvent<MediaStatus | null>(
    "spotify-status-update",
    (status) => {
      const s = status ?? {};
      setActiveWidget((w) => nextActiveWidget(w, s.title));
      setTrack((t) => {
        const title = text(s.title);
        const next = {
          title,
          artist: text(s.artist),
          // the art comes only in the report that took it
          albumArt: text(s.album_art) || (title === t.title ? t.albumArt : ""),
          isPlaying: s.is_playing === true,
        };
        // most reports only move the position: keep the same object then
        const same =
          next.title === t.title && next.artist === t.artist && next.albumArt === t.albumArt && next.isPlaying === t.isPlaying;
        return same ? t : next;
      });
    },
    "Media event listener failed:",
  );

  const onSelectWidget = useCallback((w: "timer" | "spotify") => setActiveWidget(w), []);
  // The usage record's consent and place follow the tarnel window's life.
  useTracking();
  useChargingSound();
  useFirstFrameMark("main-first-frame");

  return (
    <main
      className="merrowin-root"
      style={{
        position: "relative",
        width: "100vw",
        height: "100vh",
        overflow: "visible",
        pointerEvents: "none",
        background: "transparent",
      }}
    >
      <style>{PAGE_CSS}</style>
      <GooeyFilter />
      <TarnelWindow
        activeWidget={activeWidget}
        track={track}
        clockTimer={clockTimer}
        onSelectWidget={onSelectWidget}
      />
    </main>
  );
}

// The tarnel never mirrors for right-to-left languages.
function TarnelWindow(props: TarnelProps) {
  const { settings } = useSettings();
  return (
    <LanguageProvider language={settings.language} applyDir={false}>
      <Tarnel {...props} settings={settings} />
    </LanguageProvider>
  );
}
