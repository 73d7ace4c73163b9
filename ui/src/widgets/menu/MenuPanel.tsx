// The quick menu: the home view and its secondary views, shown at the size
// the frame gives each. The frame owns the current view; the panel handles
// the menu's own navigation (Escape, background clicks, a horizontal drag
// between views) and holds what lives as long as the menu is open: the
// status store, the place and prayer state and the day's date.
import {
  createContext,
  memo,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
} from "react";
import { AnimatePresence, MotionConfig, motion, useDragControls, type PanInfo } from "framer-motion";
import {
  LiquidGlassLayer,
  MENU_VIEW_SIZES,
  VIEW_FADE,
  useSoundsOnceSettled,
  type MenuView,
  type Size,
} from "../../shared";
import { CalendarView } from "../calendar";
import { useI18n } from "../../settings";
import { MenuHome } from "./MenuHome";
import { WidgetBoundary, widgetFailedText } from "./WidgetBoundary";
import { NotesView } from "./NotesView";
import { VIEW_DRAG_MARK_PX, dragTarget, escapeTarget, isBackgroundClick, isDraggableView, menuBackTarget } from "./menuNav";
import { EMPTY_MENU_PLACES, type MenuPlaces } from "./places";
import { useToday } from "./useNow";

export type MenuTheme = "glass" | "frosted" | "black";

export interface MenuPanelProps {
  theme?: MenuTheme;
  view: MenuView;
  onViewChange(view: MenuView): void;
  onClose(): void;
  onBusyChange?(busy: boolean): void;
  hud?: boolean;
  onHudChange?(on: boolean): void;
  track?: unknown;
  onTogglePlay?: () => void;
  onNextTrack?: () => void;
  onSeek?: (secs: number) => void;
  places?: MenuPlaces;
}

const HUD_SIZE: Size = { w: 240, h: 56 };

export function MenuPanel(props: MenuPanelProps) {
  const { theme = "glass", view, hud = false, places = EMPTY_MENU_PLACES } = props;
  // Views that show the time keep their own clock; the panel renders again
  // only when what it holds changes.
  const today = useToday();
  const { lang } = useI18n();
  const store = places.useStatus();
  const countdown = places.useCountdown();
  const latest = useRef(props);
  latest.current = props;
  // Stable callbacks: memoised views do not re-render on every tick.
  const open = useCallback((v: MenuView) => latest.current.onViewChange(v), []);
  const close = useCallback(() => latest.current.onClose(), []);
  const busy = useCallback((b: boolean) => latest.current.onBusyChange?.(b), []);
  const place = places.usePlace(busy, today);
  const locate = useCallback(() => open("locate"), [open]);
  const toPrayer = useCallback(() => open("prayer"), [open]);

  useSoundsOnceSettled();

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      const to = escapeTarget(latest.current.view);
      if (to === "close") close();
      else open(to);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, close]);

  const showHud = hud && view === "home";
  const size = showHud ? HUD_SIZE : MENU_VIEW_SIZES[view];
  const card = {
    track: props.track,
    onTogglePlay: props.onTogglePlay,
    onNextTrack: props.onNextTrack,
    onSeek: props.onSeek,
  };

  let node: ReactNode = null;
  if (showHud) {
    const Hud = places.VolumeHud;
    node = Hud ? <Hud store={store} onClose={() => latest.current.onHudChange?.(false)} /> : null;
  } else {
    switch (view) {
      case "home":
        node = (
          <MenuHome
            places={places}
            swRunning={countdown.running}
            store={store}
            today={today.getDate()}
            card={card}
            onOpen={open}
          />
        );
        break;
      case "prayer": {
        const Prayer = places.PrayerView;
        node = Prayer ? <Prayer place={place} onLocate={locate} /> : null;
        break;
      }
      case "locate": {
        const Picker = places.LocationPicker;
        node = Picker ? <Picker place={place} onPicked={toPrayer} onBack={toPrayer} /> : null;
        break;
      }
      case "calendar":
        node = <CalendarView now={today} />;
        break;
      case "stopwatch": {
        const Dial = places.TimerDial;
        node = Dial ? (
          <Dial
            onStart={(seconds) => {
              countdown.start(seconds);
              close();
            }}
          />
        ) : null;
        break;
      }
      case "notes":
        node = <NotesView />;
        break;
      case "wifi": {
        const Wifi = places.WifiView;
        node = Wifi ? <Wifi store={store} /> : null;
        break;
      }
      case "bluetooth": {
        const Bt = places.BluetoothView;
        node = Bt ? <Bt store={store} /> : null;
        break;
      }
    }
  }

  const viewKey = showHud ? "volume-hud" : view;
  const failedText = widgetFailedText(lang);
  const body = useMemo(
    () => (
      <WidgetBoundary key={viewKey} failedText={failedText}>
        <ViewBody viewKey={viewKey} />
      </WidgetBoundary>
    ),
    [viewKey, failedText],
  );

  return (
    <MotionConfig reducedMotion="user">
      <div data-menu-theme={theme} data-menu-view={viewKey} style={{ position: "absolute", inset: 0 }}>
        <LiquidGlassLayer refract={theme === "glass"} />
        <ViewContent.Provider value={{ key: viewKey, node }}>
          <MenuViews viewKey={viewKey} view={view} size={size} onViewChange={open} body={body} />
        </ViewContent.Provider>
      </div>
    </MotionConfig>
  );
}

// The current view's content reaches its box through a context: the box, a
// draggable motion element, measures the layout each time it renders, so it
// renders only when the view or its size changes, not when the panel does.
const ViewContent = createContext<{ key: string; node: ReactNode }>({ key: "", node: null });

function ViewBody({ viewKey }: { viewKey: string }) {
  const content = useContext(ViewContent);
  const shown = useRef<ReactNode>(null);
  // A view fading out keeps what it showed last.
  if (content.key === viewKey) shown.current = content.node;
  return shown.current;
}

interface MenuViewsProps {
  viewKey: string;
  view: MenuView;
  size: Size;
  onViewChange(v: MenuView): void;
  body: ReactNode;
}

const MenuViews = memo(function MenuViews({ viewKey, view, size, onViewChange, body }: MenuViewsProps) {
  return (
    <AnimatePresence mode="wait" initial={false}>
      <MenuViewBox key={viewKey} view={view} size={size} onViewChange={onViewChange}>
        {body}
      </MenuViewBox>
    </AnimatePresence>
  );
});

const isTextEntry = (t: EventTarget | null) => t instanceof Element && t.closest("input, textarea") !== null;

// One view at the top centre: fades in and out, goes back on a background
// click and, on the views of the drag order, follows a horizontal drag.
function MenuViewBox(props: { view: MenuView; size: Size; onViewChange(v: MenuView): void; children: ReactNode }) {
  const { view, size, onViewChange } = props;
  const controls = useDragControls();
  const draggable = isDraggableView(view);
  const dragged = useRef(false);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (!draggable || e.button !== 0 || isTextEntry(e.target)) return;
    controls.start(e);
  };
  const onDrag = (_: unknown, info: PanInfo) => {
    if (Math.abs(info.offset.x) > VIEW_DRAG_MARK_PX) dragged.current = true;
  };
  const onDragEnd = (_: unknown, info: PanInfo) => {
    const to = dragTarget(view, info.offset.x, info.velocity.x);
    // The click that ends the drag still comes; it is swallowed until the next tick.
    setTimeout(() => (dragged.current = false), 0);
    if (to) onViewChange(to);
  };
  const onClickCapture = (e: MouseEvent) => {
    if (dragged.current) {
      e.stopPropagation();
      e.preventDefault();
    }
  };
  const onClick = (e: MouseEvent) => {
    if (view === "home") return;
    if (isBackgroundClick(e.target, window.getSelection()?.toString() ?? "")) onViewChange(menuBackTarget(view));
  };

  return (
    <motion.div
      data-menu-viewbox=""
      variants={VIEW_FADE}
      initial="initial"
      animate="animate"
      exit="exit"
      drag={draggable ? "x" : false}
      dragListener={false}
      dragControls={controls}
      dragConstraints={{ left: 0, right: 0 }}
      dragElastic={0.2}
      dragMomentum={false}
      dragSnapToOrigin
      onDragStart={() => window.getSelection()?.removeAllRanges()}
      onDrag={onDrag}
      onDragEnd={onDragEnd}
      onPointerDown={onPointerDown}
      onClickCapture={onClickCapture}
      onClick={onClick}
      style={{
        position: "absolute",
        top: 0,
        left: "50%",
        marginLeft: -size.w / 2,
        width: size.w,
        height: size.h,
        cursor: "default",
      }}
    >
      {props.children}
    </motion.div>
  );
}
