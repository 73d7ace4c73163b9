// The tarnel frame: decides which view shows, how large the shape is and
// how it looks, and keeps the native side told of the window height, the
// reserved strip and the rectangles the shape covers.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import {
  AnimatePresence,
  animate,
  motion,
  useMotionValue,
  useTransform,
  type AnimationPlaybackControls,
  type MotionValue,
  type Transition,
} from "framer-motion";
import { File } from "lucide-react";
import { invoke } from "../bridge";
import { sizeOffsetsFor, type Settings } from "../settings";
import {
  EMPTY_TRACK,
  frameFilePanelSize,
  useFrameDrop,
  useFrameHud,
  useFrameLocalTimer,
  useFrameMusicVolume,
  useFrameSecondMedia,
  useFrameTracking,
  type FrameTimer,
  type FrameTrack,
} from "./features";
import {
  backdropDarkness,
  bubbleSize as bubbleSizeOf,
  compactHeightOf,
  compactWidthOf,
  frameTop,
  heightReserveOffset,
  isMediaPresent,
  isMiniForm,
  lyricExtra as lyricExtraOf,
  normalStyle,
  outlineColor,
  rectFromBox,
  reserveHeight,
  shapeTarget,
  shoulderSize,
  windowHeight,
  type ActiveWidget,
  type Rect,
  type ShapeTarget,
} from "./geometry";
import { HeightReporter, RectReporter } from "./reporters";
import { MorphContent, MorphContext, ShoulderCorners, type MorphRecord } from "./shapes";
import {
  COLLAPSED_SPRING,
  EXPAND_TRANSITION,
  EXPANDED_SPRING,
  MENU_VIEW_SIZES,
  TARNEL_BLACK,
  VIEW_FADE,
  expandedSize,
  glassGradient,
  secondaryMode,
  selectMode,
  type MenuView,
  type Size,
  type TarnelMode,
} from "./sizes";
import { useBackendEvent } from "./useBackendEvent";

export interface TarnelProps {
  activeWidget: ActiveWidget;
  track?: FrameTrack;
  onTogglePlay?: () => void;
  onNextTrack?: () => void;
  onSeek?: (secs: number) => void;
  clockTimer?: FrameTimer | null;
  lyrics?: unknown;
  onSelectWidget?: (widget: "timer" | "spotify") => void;
}

const BEHIND_LINGER_MS = 170;
const PAUSED_IDLE_MS = 2000;
const SMALL_PILL: Size = { w: 240, h: 56 };
// Frames without change after which the rectangle loop rests.
const QUIET_FRAMES = 12;

const COLLAPSED_TRANSITION: Transition = {
  ...COLLAPSED_SPRING,
  scale: { type: "spring", stiffness: 480, damping: 0.9 * Math.sqrt(384), mass: 0.8 },
  y: { type: "spring", stiffness: 480, damping: 0.9 * Math.sqrt(384), mass: 0.8 },
};

// Spring of the shape for the current phase (collapse and wiggle phases join here).
function shapeTransition(big: boolean, firstBig: boolean): Transition {
  if (big) return firstBig ? EXPAND_TRANSITION : EXPANDED_SPRING;
  return COLLAPSED_TRANSITION;
}

const white = (a: number) => `rgba(255, 255, 255, ${a})`;
function edgeShadow(px: number, alpha: number, top: boolean): string {
  const c = white(alpha);
  const edges = [`inset ${px}px 0 0 0 ${c}`, `inset -${px}px 0 0 0 ${c}`, `inset 0 -${px}px 0 0 ${c}`];
  if (top) edges.push(`inset 0 ${px}px 0 0 ${c}`);
  return edges.join(", ");
}

const FROSTED_FILL =
  "linear-gradient(to bottom, rgba(255, 255, 255, 0.14) 0%, rgba(255, 255, 255, 0.05) 100%), rgba(28, 28, 32, 0.5)";

// Centres the shape horizontally whatever its animated width.
const centred = (_: unknown, generated: string) => `translateX(-50%) ${generated}`;

function animateShape(t: ShapeTarget, heightLess = 0) {
  return {
    width: t.width,
    height: Math.max(0, t.height - heightLess),
    borderTopLeftRadius: t.topRadius,
    borderTopRightRadius: t.topRadius,
    borderBottomLeftRadius: t.bottomRadius,
    borderBottomRightRadius: t.bottomRadius,
    scale: t.scale,
    scaleX: t.scaleX,
    scaleY: t.scaleY,
    y: t.y,
  };
}

// `settings` come from the window root's store: the frame keeps no store of its own.
export function Tarnel({
  settings,
  activeWidget,
  track = EMPTY_TRACK,
  clockTimer = null,
}: TarnelProps & { settings: Settings }) {
  const menuEnabled = settings.tarnelMenu !== false; // a missing key counts as on
  const style = normalStyle(settings.style);
  useFrameTracking();

  const [expanded, setExpanded] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [menuView] = useState<MenuView>("home");
  const [menuHud, setMenuHud] = useState(false);
  const [lyricsMode] = useState(false);
  const [pausedIdle, setPausedIdle] = useState(false);
  const [pressed] = useState(false);
  const [behind, setBehind] = useState(false);
  const [behindLingering, setBehindLingering] = useState(false);
  const [primary, setPrimary] = useState<"timer" | "music">(activeWidget === "timer" ? "timer" : "music");
  const [lyricWidthWanted] = useState(0);
  const darkness = useMotionValue(0);
  const swipe = useMotionValue(0);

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
  const behindish = behind || behindLingering;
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
  const glassOn =
    (mode === "menu" && !smallPill && theme === "glass") ||
    (mode === "file" && big && drop.view === "menu") ||
    (big && mode === "music" && !behindish && !smallPill && theme === "glass");
  const frostedOn = mode === "menu" && theme === "frosted" && !smallPill;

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
    pressed,
    behindish,
    clickBounce: false,
    wiggling: false,
    squeezeLift: 0,
    squeezeNarrow: 0,
    squeezing: false,
  });
  const wasBig = useRef(big);
  const firstBig = big && !wasBig.current;
  const transition = shapeTransition(big, firstBig);
  const morphH = useMotionValue(target.height);
  const morphBase = useRef<MorphRecord>({ fromH: target.height, toH: target.height, done: true });
  useLayoutEffect(() => {
    if (big && !wasBig.current) {
      Object.assign(morphBase.current, { fromH: morphH.get(), toH: expandedSz.h, done: false });
    }
    wasBig.current = big;
  });

  // --- events --------------------------------------------------------------
  const lingerTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useBackendEvent<unknown>("tarnel-behind", (payload) => {
    const on = Boolean(payload);
    setBehind(on);
    if (lingerTimer.current) clearTimeout(lingerTimer.current);
    lingerTimer.current = null;
    if (on) {
      setExpanded(false);
      setMenuOpen(false);
      setBehindLingering(true);
    } else {
      lingerTimer.current = setTimeout(() => setBehindLingering(false), BEHIND_LINGER_MS);
    }
  });
  useEffect(() => () => {
    if (lingerTimer.current) clearTimeout(lingerTimer.current);
  }, []);

  const darknessAnim = useRef<AnimationPlaybackControls | null>(null);
  useBackendEvent<unknown>("tarnel-backdrop", (payload) => {
    const v = backdropDarkness(payload);
    if (Math.abs(v - darkness.get()) < 0.01) return;
    darknessAnim.current?.stop();
    darknessAnim.current = animate(darkness, v, { duration: 0.45, ease: "easeOut" });
  });
  useEffect(() => () => darknessAnim.current?.stop(), []);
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
    if (!menuOpen) setMenuHud(false);
  }, [menuOpen]);

  // --- what the native side is told --------------------------------------
  const u = heightReserveOffset(compactOff.h, miniOff.h);

  const heights = useRef<HeightReporter | null>(null);
  heights.current ??= new HeightReporter((height) => {
    invoke("tarnel_set_height", { height }).catch((err) => console.error("Gagal mengatur window tarnel:", err));
  });
  useEffect(() => {
    heights.current?.update(windowHeight(big, expandedSz.h, top, u), big);
  }, [big, expandedSz.h, top, u]);
  useEffect(() => () => heights.current?.cancel(), []);

  useEffect(() => {
    invoke("tarnel_set_reserve", { height: reserveHeight(top, compactOff.h, miniOff.h) }).catch((err) =>
      console.error("Gagal mengatur ruang atas layar:", err),
    );
  }, [top, compactOff.h, miniOff.h]);

  const content = useRef<HTMLDivElement>(null);
  const kick = useRectLoop(content);
  // Moves that do not animate (a new top, a jump) still need a measurement;
  // animated ones keep the loop going from onUpdate.
  useEffect(kick, [kick, top, target.width, target.height, target.scale, target.y]);

  // --- views ---------------------------------------------------------------
  const view = frameView({
    hudCounts,
    mode,
    big,
    mini,
    compactWidth,
    bubbleSize,
    volumeHudOpen,
    drop,
  });
  const shape = animateShape(target);

  return (
    <div style={{ position: "absolute", inset: 0, pointerEvents: "none" }}>
      <div style={{ position: "absolute", inset: 0, filter: bubbleShown && !glassOn && !frostedOn ? "url(#gooey-effect)" : undefined }}>
        <motion.div
          data-tarnel-shape=""
          style={{
            position: "absolute",
            left: "50%",
            top,
            transformOrigin: "50% 0%",
            x: mode === "music" && !behindish ? swipe : 0,
          }}
          transformTemplate={centred}
          initial={false}
          animate={shape}
          transition={transition}
        >
          <FillLayer on={!glassOn && !frostedOn} background={TARNEL_BLACK} />
          <FillLayer
            on={glassOn}
            background={glassGradient(settings.glassTilt, settings.glassDrop)}
            boxShadow={edgeShadow(0.75, 0.3, !notPill)}
          />
          <FillLayer on={frostedOn} background={FROSTED_FILL} boxShadow={edgeShadow(1, 0.42, !notPill)} />
          <ShoulderCorners size={shoulder} />
        </motion.div>
      </div>

      <motion.div
        ref={content}
        data-tarnel-content=""
        style={{
          position: "absolute",
          left: "50%",
          top,
          zIndex: 50,
          pointerEvents: "auto",
          overflow: "hidden",
          color: "white",
          cursor: "pointer",
          transformOrigin: "50% 0%",
          x: swipe,
        }}
        transformTemplate={centred}
        initial={false}
        animate={shape}
        transition={transition}
        onUpdate={(latest) => {
          if (typeof latest.height === "number") morphH.set(latest.height);
          kick();
        }}
      >
        <MorphContext.Provider value={{ h: morphH, base: morphBase.current }}>
          <AnimatePresence mode="wait" initial={false}>
            {view && (
              <motion.div
                key={view.key}
                variants={VIEW_FADE}
                initial="initial"
                animate="animate"
                exit="exit"
                style={{ position: "absolute", inset: 0 }}
              >
                {view.node}
              </motion.div>
            )}
          </AnimatePresence>
        </MorphContext.Provider>
      </motion.div>

      <Outline
        target={target}
        top={top}
        shoulder={shoulder}
        notPill={notPill}
        hidden={glassOn || frostedOn}
        transition={transition}
        darkness={darkness}
      />
    </div>
  );
}

// One of the shape's fills (black, glass, frosted); the shown one fades in
// over the others.
function FillLayer(props: { on: boolean; background: string; boxShadow?: string }) {
  return (
    <motion.div
      style={{
        position: "absolute",
        inset: 0,
        borderRadius: "inherit",
        background: props.background,
        boxShadow: props.boxShadow,
      }}
      initial={false}
      animate={{ opacity: props.on ? 1 : 0 }}
      transition={{ duration: 0.25 }}
    />
  );
}

function Outline(props: {
  target: ShapeTarget;
  top: number;
  shoulder: number;
  notPill: boolean;
  hidden: boolean;
  transition: Transition;
  darkness: ReturnType<typeof useMotionValue<number>>;
}) {
  const { target, top, shoulder: s, notPill } = props;
  const color = useTransform(props.darkness, outlineColor);
  const edge = "1px solid";
  return (
    <motion.div
      data-tarnel-outline=""
      style={{
        position: "absolute",
        left: "50%",
        top: top + s,
        zIndex: 55,
        pointerEvents: "none",
        boxSizing: "border-box",
        borderStyle: "solid",
        borderColor: color,
        borderWidth: notPill ? "0 1px 1px 1px" : 1,
        opacity: props.hidden ? 0 : 1,
        transformOrigin: `50% ${-s}px`,
      }}
      transformTemplate={centred}
      initial={false}
      animate={animateShape(target, s)}
      transition={props.transition}
    >
      {s > 0 && (
        <>
          <OutlineShoulder side="left" size={s} edge={edge} color={color} />
          <OutlineShoulder side="right" size={s} edge={edge} color={color} />
        </>
      )}
    </motion.div>
  );
}

// The outline of one shoulder: a quarter ring beside the shape's top corner.
function OutlineShoulder(props: { side: "left" | "right"; size: number; edge: string; color: MotionValue<string> }) {
  const { side, size, edge, color } = props;
  const left = side === "left";
  return (
    <motion.div
      style={{
        position: "absolute",
        width: size + 1,
        height: size + 1,
        top: -(size + 1),
        [side]: -(size + 1),
        borderTop: edge,
        [left ? "borderRight" : "borderLeft"]: edge,
        borderColor: color,
        [left ? "borderTopRightRadius" : "borderTopLeftRadius"]: size + 1,
        boxSizing: "border-box",
      }}
    />
  );
}

interface ViewInput {
  hudCounts: boolean;
  mode: TarnelMode;
  big: boolean;
  mini: boolean;
  compactWidth: number;
  bubbleSize: number;
  volumeHudOpen: boolean;
  drop: ReturnType<typeof useFrameDrop>;
}

// The view hosted in the shape, first match wins. The views of the other
// features (heads-up, quick menu, player, timers, file panel, paste panel)
// mount here as they land.
function frameView(v: ViewInput): { key: string; node: ReactNode } | null {
  if (v.hudCounts) return null;
  switch (v.mode) {
    case "menu":
    case "music":
    case "timer":
    case "paste":
      return null;
    case "file":
      if (!v.drop.active || v.mini) return null;
      if (v.big) return null;
      return {
        key: "file-compact",
        node: (
          <MorphContent variant="compact" width={v.compactWidth} height={v.bubbleSize}>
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
          background: white(0.1),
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

// Measures the content layer on animation frames while anything may move,
// and rests once the rectangles have stayed put for a few frames: an idle
// tarnel runs no frame loop.
function useRectLoop(content: React.RefObject<HTMLDivElement | null>): () => void {
  const reporter = useRef<RectReporter | null>(null);
  reporter.current ??= new RectReporter((rects: Rect[]) => {
    invoke("tarnel_set_hit_rects", { rects }).catch((err) =>
      console.error("Gagal mengirim area klik tarnel:", err),
    );
  });
  const frame = useRef<number | null>(null);
  const quiet = useRef(0);
  const alive = useRef(true);

  const tick = useCallback(() => {
    frame.current = null;
    if (!alive.current) return;
    const el = content.current;
    const rects: Rect[] = [];
    const box = el ? rectFromBox(el.getBoundingClientRect()) : null;
    if (box) rects.push(box);
    const changed = reporter.current!.report(rects);
    quiet.current = changed ? 0 : quiet.current + 1;
    if (quiet.current < QUIET_FRAMES) frame.current = requestAnimationFrame(tick);
  }, [content]);

  const kick = useCallback(() => {
    quiet.current = 0;
    if (frame.current === null && alive.current) frame.current = requestAnimationFrame(tick);
  }, [tick]);

  useEffect(() => {
    alive.current = true;
    const el = content.current;
    const resized = typeof ResizeObserver !== "undefined" ? new ResizeObserver(kick) : null;
    if (el && resized) resized.observe(el);
    window.addEventListener("resize", kick);
    kick();
    return () => {
      alive.current = false;
      resized?.disconnect();
      window.removeEventListener("resize", kick);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    };
  }, [content, kick]);

  return kick;
}
