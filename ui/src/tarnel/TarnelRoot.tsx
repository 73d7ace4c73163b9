// The page of the `main` window: the tarnel frame on a transparent page,
// with the track model and the lyrics, which live as long as the page.
import { useCallback } from "react";
import { useClockTimerMirror } from "../clock";
import { useLyrics, useTrackModel } from "../media";
import { LanguageProvider, useSettings } from "../settings";
import { buildDisplacementMap, GooeyFilter, lookUpFace, TipLayer, useChangedState, useFirstFrameMark, useStepsAfterFirstFrame } from "../shared";
import { decodeHeadsetPicture, useChargingSound } from "../status";
import { MENU_GLASS_MAPS, MENU_TEXT_FACES, useTracking } from "../widgets";
import { nextActiveWidget, type ActiveWidget } from "./geometry";
import { LOAD_MENU_VIEW, LOAD_OTHER_VIEWS } from "./laterViews";
import { Tarnel, type TarnelProps } from "./Tarnel";

const PAGE_CSS = `html, body, #root { margin: 0; padding: 0; overflow: hidden; background: transparent; }`;

export function TarnelRoot() {
  const [activeWidget, setActiveWidget] = useChangedState<ActiveWidget>("idle");
  const clockTimer = useClockTimerMirror();
  // media appearing or ending moves the widget choice
  const onReport = useCallback((title: unknown) => setActiveWidget((w) => nextActiveWidget(w, title)), [setActiveWidget]);
  const { track, onTogglePlay, onSeek } = useTrackModel(onReport);
  const lyrics = useLyrics(track);

  const onSelectWidget = useCallback((w: "timer" | "spotify") => setActiveWidget(w), [setActiveWidget]);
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
      <TipLayer />
      <TarnelWindow
        activeWidget={activeWidget}
        track={track}
        onTogglePlay={onTogglePlay}
        onSeek={onSeek}
        lyrics={lyrics}
        clockTimer={clockTimer}
        onSelectWidget={onSelectWidget}
      />
    </main>
  );
}

// What a first open would otherwise stop for, done after the first frame:
// with the quick menu, first its code, its fonts' lookups and in the glass
// look its glass maps; then the other views' code and the headset notice's
// picture.
const OTHERS = [...LOAD_OTHER_VIEWS, decodeHeadsetPicture];
const MENU_FONTS = MENU_TEXT_FACES.map((face) => () => lookUpFace(face));
const MENU_MAPS = MENU_GLASS_MAPS.map(({ w, h, r }) => () => void buildDisplacementMap(w, h, r));
const AHEAD = {
  none: OTHERS,
  fonts: [LOAD_MENU_VIEW, ...MENU_FONTS, ...OTHERS],
  glass: [LOAD_MENU_VIEW, ...MENU_FONTS, ...MENU_MAPS, ...OTHERS],
};

// The tarnel never mirrors for right-to-left languages.
function TarnelWindow(props: TarnelProps) {
  const { settings } = useSettings();
  useStepsAfterFirstFrame(settings.tarnelMenu === false ? AHEAD.none : (settings.menuTheme ?? "glass") === "glass" ? AHEAD.glass : AHEAD.fonts);
  return (
    <LanguageProvider language={settings.language} applyDir={false}>
      <Tarnel {...props} settings={settings} />
    </LanguageProvider>
  );
}
