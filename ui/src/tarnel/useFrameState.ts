// The frame's state and everything derived from it on each render: which
// mode shows, whether the shape is big or mini, its sizes and its look.
// The rules that tie the state together (collapse when behind, paused idle,
// which of timer and music comes first) run here too.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useBackendEvent } from "../bridge";
import { sizeOffsetsFor, type Settings } from "../settings";
import {
  MENU_VIEW_SIZES,
  expandedSize,
  isMediaPresent,
  secondaryMode,
  selectMode,
  type MenuView,
  type Size,
  type TarnelMode,
} from "../shared";
import {
  frameFilePanelSize,
  useFrameDrop,
  useFrameHud,
  useFrameLocalTimer,
  useFrameMusicVolume,
  useFrameSecondMedia,
  useFrameTracking,
  type FrameDrop,
  type FrameHud,
  type FrameTimer,
  type FrameTrack,
} from "./features";
import { useBehind } from "./frameEvents";
import { squeezeShape } from "./interactions";
import { useInteractions, type Interactions } from "./useInteractions";
import {
  bubbleSize as bubbleSizeOf,
  compactHeightOf,
  compactWidthOf,
  frameTop,
  isMiniForm,
  lyricExtra as lyricExtraOf,
  normalStyle,
  shapeFill,
  shapeTarget,
  shoulderSize,
  type ActiveWidget,
  type Offsets,
  type ShapeTarget,
  type TarnelStyle,
} from "./geometry";

const PAUSED_IDLE_MS = 2000;
const SMALL_PILL: Size = { w: 240, h: 56 };

export interface FrameInput {
  settings: Settings;
  activeWidget: ActiveWidget;
  track: FrameTrack;
  clockTimer: FrameTimer | null;
  content: RefObject<HTMLDivElement | null>;
  onNextTrack?: () => void;
}

export interface FrameState {
  style: TarnelStyle;
  top: number;
  shoulder: number;
  notPill: boolean;
  mode: TarnelMode;
  big: boolean;
  mini: boolean;
  behindish: boolean;
  hudCounts: boolean;
  hud: FrameHud;
  compactHud: boolean;
  bubbleShown: boolean;
  volumeHudOpen: boolean;
  glassOn: boolean;
  frostedOn: boolean;
  compactWidth: number;
  bubbleSize: number;
  compactOff: Offsets;
  miniOff: Offsets;
  expandedSize: Size;
  target: ShapeTarget;
  drop: FrameDrop;
  timer: FrameTimer | null;
  menu: FrameMenu;
  // the music view's state and the gestures
  lyricsMode: boolean;
  setLyricsMode: (on: boolean) => void;
  locked: boolean;
  setLocked: (on: boolean) => void;
  lyricTicker: boolean;
  lyricExtra: number;
  setLyricWidthWanted: (w: number) => void;
  offsets: Offsets;
  secondary: "timer" | "music" | "media2" | null;
  secondMedia: ReturnType<typeof useFrameSecondMedia>;
  setPrimary: (p: "timer" | "music") => void;
  volume: ReturnType<typeof useFrameMusicVolume>;
  ui: Interactions<FrameTrack>;
  firstBig: boolean;
}

// What the frame hands the quick menu.
export interface FrameMenu {
  open: boolean;
  view: MenuView;
  hud: boolean;
  busy: boolean;
  theme: "glass" | "frosted" | "black";
  setView(view: MenuView): void;
  close(): void;
  setBusy(busy: boolean): void;
  setHud(on: boolean): void;
}

export function useFrameState({ settings, activeWidget, track, clockTimer, content, onNextTrack }: FrameInput): FrameState {
  const menuEnabled = settings.tarnelMenu !== false; // a missing key counts as on
  const style = normalStyle(settings.style);
  useFrameTracking();

  const [expanded, setExpanded] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [menuView, setMenuView] = useState<MenuView>("home");
  const [menuBusy, setMenuBusy] = useState(false);
  const [menuHud, setMenuHud] = useState(false);
  const [lyricsMode, setLyricsMode] = useState(false);
  const [locked, setLocked] = useState(false);
  const [pausedIdle, setPausedIdle] = useState(false);
  const [primary, setPrimary] = useState<"timer" | "music">(activeWidget === "timer" ? "timer" : "music");
  const [lyricWidthWanted, setLyricWidthWanted] = useState(0);
  const { behind, lingering } = useBehind(() => {
    setExpanded(false);
    setMenuOpen(false);
  });

  // --- what the other features contribute --------------------------------
  const drop = useFrameDrop({
    enabled: settings.fileDrop && settings.fileMenuStyle !== "radial",
    sounds: settings.fileSounds,
  });
  const localTimer = useFrameLocalTimer();
  const timer = localTimer ?? clockTimer;
  const timerActive = !!timer?.active;
  const mediaPresent = isMediaPresent(track.title);
  const hud = useFrameHud();
  const secondMedia = useFrameSecondMedia();

  // --- derived state -------------------------------------------------------
  const hudCounts = hud.shown && !menuOpen;
  const compactHud = hudCounts && !expanded && hud.compact;
  const expandedHud = hudCounts && !compactHud;
  const behindish = behind || lingering;
  const fileActive = drop.active;
  const timerFirst = !fileActive && timerActive && (primary === "timer" || !mediaPresent);
  const music = !fileActive && mediaPresent && !timerFirst;
  const mode: TarnelMode = menuOpen ? "menu" : selectMode(fileActive, drop.pastePending, timerFirst, music);
  const big = expanded || menuOpen || expandedHud;
  const volume = useFrameMusicVolume(big && mode === "music" && !lyricsMode && !behindish);
  const volumeHudOpen = big && mode === "music" && !lyricsMode && !behindish && volume.open;
  const secondary =
    secondaryMode(mode, timerActive, mediaPresent) ?? (mode === "music" && secondMedia ? "media2" : null);
  const bubbleShown = secondary !== null && !big && !behindish;
  const mini = isMiniForm({ behindish, compactHud, mode, pausedIdle });
  const lyricsLocked = locked && big && lyricsMode && mode === "music";

  // --- gestures ----------------------------------------------------------------
  const openMenu = useCallback(() => {
    if (!menuEnabled || lyricsLocked || behindish) return;
    setExpanded(false);
    setMenuView("home");
    setMenuHud(false);
    setMenuOpen(true);
  }, [menuEnabled, lyricsLocked, behindish]);
  const closeMenu = useCallback(() => setMenuOpen(false), []);
  const ui = useInteractions<FrameTrack>({
    content,
    mode,
    big,
    miniShown: mini && !behindish && !big && !menuOpen,
    behindish,
    lyricsLocked,
    menuEnabled,
    menuOpen,
    menuBusy,
    dropActive: drop.active,
    track,
    second: secondMedia,
    setExpanded,
    openMenu,
    closeMenu,
    clearDrop: drop.clear,
    onNextTrack,
  });
  const squeeze = squeezeShape(ui.phase, mini, style);
  const wasBig = useRef(big);
  const firstBig = big && !wasBig.current;
  useEffect(() => {
    wasBig.current = big;
  });
  const compactOff = sizeOffsetsFor(settings, style, "compact");
  const miniOff = sizeOffsetsFor(settings, style, "mini");
  const offsets = mini ? miniOff : compactOff;
  const bubbleSize = bubbleSizeOf(offsets);
  const lyricTicker = mode === "music" && lyricsMode && !big && !mini && !behindish;
  const lyricExtra = lyricExtraOf(lyricTicker, lyricWidthWanted, offsets.w);
  const compactWidth = compactWidthOf({
    hudWidth: compactHud ? hud.compactWidth : null,
    mode,
    mini,
    lyricsMode,
    offsets,
    lyricExtra,
  });
  const compactHeight = compactHeightOf(mini, offsets);
  const smallPill = (mode === "menu" && menuView === "home" && menuHud) || volumeHudOpen;
  const fileSize = drop.view === "crop" ? { w: 440, h: 600 } : frameFilePanelSize(drop.actionCount);
  const expandedSz: Size = expandedHud
    ? hud.size
    : smallPill
      ? SMALL_PILL
      : expandedSize(mode, lyricsMode, fileSize, MENU_VIEW_SIZES[menuView]);
  const notPill = style !== "pill";
  const shoulder = shoulderSize(style, settings.shoulder);
  const top = frameTop(style, settings.pillTop);
  const theme = settings.menuTheme ?? "glass";
  const fill = shapeFill({ mode, big, smallPill, behind: behindish, theme, fileView: drop.view });
  const glassOn = fill === "glass";
  const frostedOn = fill === "frosted";

  // --- the shape's target --------------------------------------------------
  const target = shapeTarget({
    style,
    big,
    expanded: expandedSz,
    compactWidth,
    compactHeight,
    smallPill,
    expandedHudHeight: expandedHud ? hud.size.h : null,
    mode,
    pressed: ui.pressed,
    behindish,
    clickBounce: ui.clickBounce,
    wiggling: ui.wiggling,
    squeezeLift: squeeze.lift,
    squeezeNarrow: squeeze.narrow,
    squeezing: ui.phase === "squeeze",
  });

  useBackendEvent<unknown>("radial-paste", (payload) => drop.adoptPaste(payload));

  // --- rules ---------------------------------------------------------------
  useEffect(() => {
    if (menuOpen || fileActive || behind) hud.dismiss();
  }, [menuOpen, fileActive, behind, hud]);

  // Playing or another mode clears it at once; a new title while paused only
  // restarts the count (no jump to the compact form and back).
  useEffect(() => {
    if (mode !== "music" || track.isPlaying) {
      setPausedIdle(false);
      return;
    }
    const t = setTimeout(() => setPausedIdle(true), PAUSED_IDLE_MS);
    return () => clearTimeout(t);
  }, [mode, track.isPlaying, track.title]);

  useEffect(() => {
    if (activeWidget === "timer") setPrimary("timer");
    else if (activeWidget === "spotify") setPrimary("music");
  }, [activeWidget]);
  const hadLocalTimer = useRef(localTimer !== null);
  useEffect(() => {
    if (localTimer !== null && !hadLocalTimer.current) setPrimary("timer");
    hadLocalTimer.current = localTimer !== null;
  }, [localTimer]);

  useEffect(() => {
    if (!menuEnabled) setMenuOpen(false);
  }, [menuEnabled]);
  useEffect(() => {
    if (!menuOpen) {
      setMenuHud(false);
      setMenuBusy(false);
    }
  }, [menuOpen]);
  // The lock holds the expanded lyrics only.
  useEffect(() => {
    if (!lyricsMode || mode !== "music") setLocked(false);
  }, [lyricsMode, mode]);

  return {
    style,
    top,
    shoulder,
    notPill,
    mode,
    big,
    mini,
    behindish,
    hudCounts,
    hud,
    compactHud,
    bubbleShown,
    volumeHudOpen,
    glassOn,
    frostedOn,
    compactWidth,
    bubbleSize,
    compactOff,
    miniOff,
    expandedSize: expandedSz,
    target,
    drop,
    timer,
    menu: {
      open: menuOpen,
      view: menuView,
      hud: menuHud,
      busy: menuBusy,
      theme,
      setView: setMenuView,
      close: closeMenu,
      setBusy: setMenuBusy,
      setHud: setMenuHud,
    },
    lyricsMode,
    setLyricsMode,
    locked,
    setLocked,
    lyricTicker,
    lyricExtra,
    setLyricWidthWanted,
    offsets,
    secondary,
    secondMedia,
    setPrimary,
    volume,
    ui,
    firstBig,
  };
}
