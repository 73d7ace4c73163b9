// The pointer behaviour of the frame: clicks (with their bounce), the right
// click, press, hover wiggle, the horizontal swipe that skips tracks, the
// automatic collapse, the squeeze after a collapse, and the secondary
// bubble's tap with the pending session swap. Every timer is cleared on
// unmount and restarted, not stacked, when its trigger repeats.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { animate, useMotionValue, type MotionValue } from "framer-motion";
import { invoke } from "../bridge";
import { setSkipDirection } from "../media";
import {
  NO_SWIPE_SELECTOR,
  PENDING_SWAP_MS,
  RELEASE_AT_MS,
  SQUEEZE_END_MS,
  SWIPE_SPRING_BACK,
  swapDone,
  swipeEnd,
  swipeMove,
  type PendingSwap,
  type SqueezePhase,
  type SwapTrack,
  type SwipeRecord,
} from "./interactions";
import type { TarnelMode } from "../shared";

export const CLICK_BOUNCE_MS = 70;
export const WIGGLE_MS = 300;
export const INSTANT_SCALE_MS = 80;
export const PRESS_RELEASE_MS = 16;

type Timer = ReturnType<typeof setTimeout> | null;

// One restartable timer per trigger.
function useTimer() {
  const t = useRef<Timer>(null);
  useEffect(() => () => {
    if (t.current) clearTimeout(t.current);
  }, []);
  return useCallback((ms: number | null, fn?: () => void) => {
    if (t.current) clearTimeout(t.current);
    t.current = ms === null || !fn ? null : setTimeout(() => {
      t.current = null;
      fn();
    }, ms);
  }, []);
}

export interface InteractionInput<T extends SwapTrack> {
  content: RefObject<HTMLDivElement | null>;
  mode: TarnelMode;
  big: boolean;
  miniShown: boolean; // the mini shape shows: mini, not behind-ish, not big, menu closed
  behindish: boolean;
  lyricsLocked: boolean;
  menuEnabled: boolean;
  menuOpen: boolean;
  menuBusy: boolean;
  dropActive: boolean;
  track: T;
  second: SwapTrack | null;
  setExpanded: (fn: (v: boolean) => boolean) => void;
  openMenu: () => void;
  closeMenu: () => void;
  clearDrop: () => void;
  onNextTrack?: () => void;
}

export interface Interactions<T extends SwapTrack> {
  pressed: boolean;
  clickBounce: boolean;
  wiggling: boolean; // the wiggle's scale applies
  wiggleSpring: boolean; // the wiggle spring drives the shape
  instantScale: boolean;
  hideCursor: boolean;
  phase: SqueezePhase; // "none" while it does not apply
  swipe: MotionValue<number>;
  swapCounter: number;
  pendingSwap: PendingSwap<T> | null;
  handlers: {
    onClick: (e: React.MouseEvent) => void;
    onContextMenu: (e: React.MouseEvent) => void;
    onPointerDown: (e: React.PointerEvent) => void;
    onPointerUp: (e: React.PointerEvent) => void;
    onPointerEnter: () => void;
    onPointerMove: (e: React.PointerEvent) => void;
    onPointerLeave: () => void;
    onPointerCancel: (e: React.PointerEvent) => void;
  };
  tapMedia2: () => void;
}

export function useInteractions<T extends SwapTrack>(i: InteractionInput<T>): Interactions<T> {
  const latest = useRef(i);
  latest.current = i;

  const [pressed, setPressed] = useState(false);
  const [bouncing, setBouncing] = useState(false);
  const [hovering, setHovering] = useState(false);
  const [pressedSinceEnter, setPressedSinceEnter] = useState(false);
  const [wiggling, setWiggling] = useState(false);
  const [instantScale, setInstantScale] = useState(false);
  const [phase, setPhase] = useState<SqueezePhase>("none");
  const bounceTimer = useTimer();
  const wiggleTimer = useTimer();
  const instantTimer = useTimer();
  const pressTimer = useTimer();
  const releaseTimer = useTimer();
  const squeezeEndTimer = useTimer();
  const swapTimer = useTimer();

  // --- clicks ----------------------------------------------------------------
  const bouncingRef = useRef(false);
  const bounceThenAct = useCallback(
    (act: () => void) => {
      if (bouncingRef.current) return;
      const { big, behindish } = latest.current;
      if (big || behindish) return act();
      bouncingRef.current = true;
      setBouncing(true);
      bounceTimer(CLICK_BOUNCE_MS, () => {
        bouncingRef.current = false;
        setBouncing(false);
        act();
      });
    },
    [bounceTimer],
  );

  const swiped = useRef(false);
  const onClick = useCallback(() => {
    if (swiped.current) {
      swiped.current = false;
      return;
    }
    const { mode, lyricsLocked } = latest.current;
    if (mode === "paste" || mode === "menu" || lyricsLocked) return;
    bounceThenAct(() => {
      if (latest.current.mode === "idle") latest.current.openMenu();
      else latest.current.setExpanded((v) => !v);
    });
  }, [bounceThenAct]);

  const onContextMenu = useCallback(
    (e: React.MouseEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const { menuEnabled, lyricsLocked, behindish, menuOpen } = latest.current;
      if (!menuEnabled || lyricsLocked || behindish) return;
      if (menuOpen) latest.current.closeMenu();
      else bounceThenAct(() => latest.current.openMenu());
    },
    [bounceThenAct],
  );

  // The browser's own context menu never shows in this window.
  useEffect(() => {
    const stop = (e: Event) => e.preventDefault();
    document.addEventListener("contextmenu", stop);
    return () => document.removeEventListener("contextmenu", stop);
  }, []);

  // --- swipe -----------------------------------------------------------------
  const swipe = useMotionValue(0);
  const record = useRef<SwipeRecord | null>(null);
  const springBack = useRef<{ stop(): void } | null>(null);

  const endSwipe = useCallback(
    (e: React.PointerEvent, cancelled: boolean) => {
      const rec = record.current;
      if (!rec || rec.pointerId !== e.pointerId) return;
      record.current = null;
      const end = swipeEnd(rec, e.clientX, cancelled);
      if (end.springBack) springBack.current = animate(swipe, 0, SWIPE_SPRING_BACK);
      if (end.skip === 1) {
        setSkipDirection(1);
        latest.current.onNextTrack?.();
        invoke("media_next").catch((err) => console.error("media_next gagal:", err));
      } else if (end.skip === -1) {
        setSkipDirection(-1);
        invoke("media_previous").catch((err) => console.error("media_previous gagal:", err));
      }
    },
    [swipe],
  );

  // --- pointer handlers ------------------------------------------------------
  const stopWiggle = useCallback(() => {
    wiggleTimer(null);
    setWiggling(false);
  }, [wiggleTimer]);
  const startWiggle = useCallback(() => {
    setWiggling(true);
    wiggleTimer(WIGGLE_MS, () => setWiggling(false));
  }, [wiggleTimer]);

  const wigglingRef = useRef(false);
  wigglingRef.current = wiggling;
  const onPointerDown = useCallback(
    (e: React.PointerEvent) => {
      if (wigglingRef.current) {
        setInstantScale(true);
        instantTimer(INSTANT_SCALE_MS, () => setInstantScale(false));
      }
      stopWiggle();
      pressTimer(null);
      setPressed(true);
      setPressedSinceEnter(true);
      const { mode, behindish, lyricsLocked } = latest.current;
      const target = e.target as Element | null;
      if (
        e.button === 0 &&
        mode === "music" &&
        !behindish &&
        !lyricsLocked &&
        !(target && typeof target.closest === "function" && target.closest(NO_SWIPE_SELECTOR))
      ) {
        record.current = { pointerId: e.pointerId, startX: e.clientX, startY: e.clientY, active: false };
        swiped.current = false;
      }
    },
    [instantTimer, pressTimer, stopWiggle],
  );

  const onPointerMove = useCallback(
    (e: React.PointerEvent) => {
      const rec = record.current;
      if (!rec || rec.pointerId !== e.pointerId || (e.buttons & 1) === 0) return;
      const m = swipeMove(rec, e.clientX, e.clientY);
      if (m.kind === "forget") record.current = null;
      else if (m.kind === "activate") {
        rec.active = true;
        swiped.current = true;
        pressTimer(null);
        setPressed(false);
        (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
        springBack.current?.stop();
        swipe.set(m.offset);
      } else if (m.kind === "follow") swipe.set(m.offset);
    },
    [pressTimer, swipe],
  );

  const handlers = {
    onClick,
    onContextMenu,
    onPointerDown,
    onPointerUp: useCallback(
      (e: React.PointerEvent) => {
        pressTimer(PRESS_RELEASE_MS, () => setPressed(false));
        endSwipe(e, false);
      },
      [endSwipe, pressTimer],
    ),
    onPointerEnter: useCallback(() => {
      setHovering(true);
      if (latest.current.miniShown) startWiggle();
    }, [startWiggle]),
    onPointerMove,
    onPointerLeave: useCallback(() => {
      pressTimer(null);
      setPressed(false);
      stopWiggle();
      setHovering(false);
      setPressedSinceEnter(false);
    }, [pressTimer, stopWiggle]),
    onPointerCancel: useCallback(
      (e: React.PointerEvent) => {
        pressTimer(null);
        setPressed(false);
        endSwipe(e, true);
      },
      [endSwipe, pressTimer],
    ),
  };

  // The pointer left the window.
  useEffect(() => {
    const out = (e: MouseEvent) => {
      if (!e.relatedTarget) setHovering(false);
    };
    document.addEventListener("mouseout", out);
    return () => document.removeEventListener("mouseout", out);
  }, []);

  // --- wiggle of the mini shape ---------------------------------------------
  useEffect(() => {
    if (!i.miniShown) stopWiggle();
    else if (hovering && !pressedSinceEnter) startWiggle();
    // only when the mini shape comes or goes
  }, [i.miniShown]);

  // --- automatic collapse ----------------------------------------------------
  useEffect(() => {
    const down = (e: PointerEvent) => {
      const el = latest.current.content.current;
      if (el && e.target instanceof Node && el.contains(e.target)) return;
      if (latest.current.lyricsLocked) return;
      latest.current.setExpanded(() => false);
      latest.current.closeMenu();
    };
    const blur = () => {
      if (latest.current.lyricsLocked || latest.current.menuBusy) return;
      latest.current.setExpanded(() => false);
      latest.current.closeMenu();
    };
    document.addEventListener("pointerdown", down);
    window.addEventListener("blur", blur);
    return () => {
      document.removeEventListener("pointerdown", down);
      window.removeEventListener("blur", blur);
    };
  }, []);
  useEffect(() => {
    if (i.mode === "idle" || i.mode === "paste") i.setExpanded(() => false);
  }, [i.mode, i.setExpanded]);
  const wasDropActive = useRef(i.dropActive);
  useEffect(() => {
    if (i.dropActive) i.setExpanded(() => true);
    else if (wasDropActive.current) i.setExpanded(() => false);
    wasDropActive.current = i.dropActive;
  }, [i.dropActive]); // on a change of the controller only

  // --- squeeze and release after a collapse ----------------------------------
  const wasBig = useRef(i.big);
  useLayoutEffect(() => {
    if (i.big) {
      releaseTimer(null);
      squeezeEndTimer(null);
      setPhase("none");
    } else if (wasBig.current) {
      setPhase("squeeze");
      releaseTimer(RELEASE_AT_MS, () => setPhase("release"));
      squeezeEndTimer(SQUEEZE_END_MS, () => setPhase("none"));
      if (latest.current.dropActive && !hovering) latest.current.clearDrop();
    }
    wasBig.current = i.big;
  }, [i.big]); // on a change of the big state only

  // --- the pending session swap ---------------------------------------------
  const [swapCounter, setSwapCounter] = useState(0);
  const [pendingSwap, setPendingSwap] = useState<PendingSwap<T> | null>(null);
  const titleChangedAt = useRef(0);
  const lastTitle = useRef(i.track.title);
  if (lastTitle.current !== i.track.title) {
    lastTitle.current = i.track.title;
    titleChangedAt.current = Date.now();
  }
  useEffect(() => {
    if (!pendingSwap) return swapTimer(null);
    const now = Date.now();
    if (swapDone(pendingSwap, i.track, titleChangedAt.current, now)) {
      swapTimer(null);
      setPendingSwap(null);
      return;
    }
    const wait = Math.max(pendingSwap.at, titleChangedAt.current) + PENDING_SWAP_MS - now;
    swapTimer(Math.max(0, wait), () => setPendingSwap(null));
  }, [pendingSwap, i.track, swapTimer]);

  const pendingRef = useRef(pendingSwap);
  pendingRef.current = pendingSwap;
  const tapMedia2 = useCallback(() => {
    const { second, track } = latest.current;
    if (!second || pendingRef.current) return;
    const pending = { to: second, from: track, at: Date.now() };
    pendingRef.current = pending;
    setPendingSwap(pending);
    setSwapCounter((n) => n + 1);
    invoke("media_swap_session").catch((err) => {
      pendingRef.current = null;
      setPendingSwap(null);
      setSwapCounter((n) => n + 1);
      console.error("media_swap_session gagal:", err);
    });
  }, []);

  const miniHovered = i.miniShown && hovering && !pressedSinceEnter;
  const effectivePhase = wiggling || miniHovered ? "none" : phase;
  return {
    pressed,
    clickBounce: bouncing,
    wiggling: wiggling && !pressedSinceEnter,
    wiggleSpring: wiggling,
    instantScale,
    hideCursor: miniHovered,
    phase: effectivePhase,
    swipe,
    swapCounter,
    pendingSwap,
    handlers,
    tapMedia2,
  };
}
