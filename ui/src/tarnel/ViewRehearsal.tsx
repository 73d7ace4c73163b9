// The quick menu's views drawn once, unseen, while the page is idle after
// start: without the engine's optimising compiler a view's first render
// compiles its code and its first draw matches its styles and makes its
// glass maps, which held the first open still mid-growth for half a second.
// Each view is mounted where the menu opens, nearly transparent, and drawn
// band by band through the idle window's height, then taken away; nothing
// stays mounted or running afterwards. Any pointer or key press ends it at once:
// the user's own open comes first. The menu's sounds are loaded as it starts:
// the engine's audio starts with them, which is the most of a first open's
// extra.
import { useEffect, useRef, useState } from "react";
import { MENU_VIEW_SIZES, MorphContent, preloadSounds, RehearsalContext, type MenuView } from "../shared";
import { MIN_SIDE } from "../shared/refraction";
import { EMPTY_MENU_PLACES, MenuPanel, type MenuPlaces, type MenuTheme } from "../widgets";
import { MENU_PLACES } from "./features";

export const REHEARSED_VIEWS: readonly MenuView[] = ["home", "calendar", "stopwatch", "wifi", "bluetooth"];
// Left on the page's timeline as each view is done ("views-rehearsed:home")
// and once every view was rehearsed.
export const REHEARSED_MARK = "views-rehearsed";
// After the first frame: the page's own start has settled by then.
export const REHEARSAL_DELAY_MS = 1500;
// Drawn, but below what a screen shows (a layer of opacity 0 is not drawn
// at all): one part in a thousand of each pixel.
const REHEARSAL_OPACITY = 0.001;
// A view whose glass maps do not come (no resize observation) moves on.
const GLASS_WAIT_MS = 2000;

// The menu's stores stay quiet: no polls, no commands, no place lookups.
const QUIET_PLACES: MenuPlaces = {
  ...MENU_PLACES,
  useStatus: EMPTY_MENU_PLACES.useStatus,
  usePlace: EMPTY_MENU_PLACES.usePlace,
  useCountdown: EMPTY_MENU_PLACES.useCountdown,
  // it reads the display's brightness on mount and polls it
  BrightnessSlider: undefined,
};
const noop = () => {};

const rehearsed = () => performance.getEntriesByName(REHEARSED_MARK, "mark").length > 0;

// One step: a view, shifted up so that the band of it that the window's
// height shows is drawn.
interface Step {
  view: MenuView;
  shift: number;
}

// Every view in bands as tall as the window: the window is only as tall as
// the idle shape, and only what it shows is drawn.
export function rehearsalSteps(windowHeight: number): Step[] {
  const band = Math.max(1, Math.floor(windowHeight));
  return REHEARSED_VIEWS.flatMap((view) => {
    const bands = Math.ceil(MENU_VIEW_SIZES[view].h / band);
    return Array.from({ length: bands }, (_, i) => ({ view, shift: i * band }));
  });
}

export function ViewRehearsal({ theme }: { theme: MenuTheme }) {
  const [plan, setPlan] = useState<Step[] | null>(null);
  const [at, setAt] = useState(0);
  const box = useRef<HTMLDivElement>(null);

  // Start once the page is idle; any input ends the rehearsal for good.
  useEffect(() => {
    if (rehearsed()) return;
    let idle = 0;
    const timer = setTimeout(() => {
      const begin = () => {
        // The menu's sounds start the engine's audio (its media framework,
        // plugins and sound output) on the page's main thread: done here, not
        // at the first open, where it held the menu's first frames.
        void preloadSounds();
        setPlan((p) => p ?? rehearsalSteps(window.innerHeight));
      };
      if (typeof requestIdleCallback === "function") idle = requestIdleCallback(begin, { timeout: REHEARSAL_DELAY_MS });
      else begin();
    }, REHEARSAL_DELAY_MS);
    const stop = () => {
      clearTimeout(timer);
      if (idle && typeof cancelIdleCallback === "function") cancelIdleCallback(idle);
      setPlan([]);
    };
    window.addEventListener("pointerdown", stop, { capture: true, once: true });
    window.addEventListener("keydown", stop, { capture: true, once: true });
    return () => {
      clearTimeout(timer);
      if (idle && typeof cancelIdleCallback === "function") cancelIdleCallback(idle);
      window.removeEventListener("pointerdown", stop, { capture: true });
      window.removeEventListener("keydown", stop, { capture: true });
    };
  }, []);

  const step = plan?.[at];
  // Each step: two frames drawn, and the view's glass maps made.
  useEffect(() => {
    if (!plan || !step) return;
    let frame = requestAnimationFrame(() => (frame = requestAnimationFrame(settle)));
    let timer: ReturnType<typeof setTimeout> | null = null;
    const startedAt = performance.now();
    function settle() {
      if (theme === "glass" && !glassDone(box.current) && performance.now() - startedAt < GLASS_WAIT_MS) {
        timer = setTimeout(settle, 50);
        return;
      }
      const next = plan![at + 1];
      if (next?.view !== step!.view) performance.mark(`${REHEARSED_MARK}:${step!.view}`);
      if (!next) performance.mark(REHEARSED_MARK);
      setAt(at + 1);
    }
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== null) clearTimeout(timer);
    };
  }, [plan, step, at, theme]);

  if (!step) return null;
  const size = MENU_VIEW_SIZES[step.view];
  return (
    <RehearsalContext.Provider value={true}>
      <div
        ref={box}
        data-rehearsal={step.view}
        aria-hidden="true"
        inert
        style={{
          position: "absolute",
          top: -step.shift,
          left: "50%",
          width: size.w,
          height: size.h,
          marginLeft: -size.w / 2,
          opacity: REHEARSAL_OPACITY,
          pointerEvents: "none",
          zIndex: -1,
        }}
      >
        <MorphContent key={step.view} variant="expanded" width={size.w} height={size.h}>
          <MenuPanel theme={theme} view={step.view} onViewChange={noop} onClose={noop} places={QUIET_PLACES} />
        </MorphContent>
      </div>
    </RehearsalContext.Provider>
  );
}
// Every glass surface large enough for refraction has its filter.
function glassDone(root: HTMLElement | null): boolean {
  if (!root) return true;
  for (const el of root.querySelectorAll<HTMLElement>(".lg-glass")) {
    if (el.offsetWidth < MIN_SIDE || el.offsetHeight < MIN_SIDE) continue;
    if (!el.style.getPropertyValue("--lg-refract")) return false;
  }
  return true;
}
