// Short feedback sounds played through Web Audio from buffers decoded once.
// Each sound has a fixed gain and a minimum interval so fast pointer
// movement does not machine-gun it; an exclusive sound cuts its previous
// voice short instead of overlapping it.
import chooseUrl from "../assets/sounds/choose.wav";
import dropUrl from "../assets/sounds/drop.wav";
import checklistUrl from "../assets/sounds/checklist.wav";
import timerUrl from "../assets/sounds/timer.wav";

export type SoundName = "choose" | "drop" | "checklist" | "timer";

export const SOUND_URLS: Record<SoundName, string> = {
  choose: chooseUrl,
  drop: dropUrl,
  checklist: checklistUrl,
  timer: timerUrl,
};

export const SOUND_GAIN: Record<SoundName, number> = {
  choose: 0.55,
  drop: 0.85,
  checklist: 0.9,
  timer: 0.6,
};

export const SOUND_MIN_INTERVAL_MS: Record<SoundName, number> = {
  choose: 50,
  drop: 120,
  checklist: 300,
  timer: 0,
};

export const EXCLUSIVE_SOUNDS: ReadonlySet<SoundName> = new Set<SoundName>(["timer"]);

const FADE_OUT_S = 0.012;
const STOP_AFTER_FADE_S = 0.005;
const RESUME_WINDOW_MS = 250;
// A sound asked for while the samples load still plays if they are in within this.
const LOADING_WAIT_MS = 1000;
// A running context keeps the engine's audio threads waking hundreds of times
// a second even in silence, so it is suspended once no voice has sounded for
// this long; the next play resumes it (a few ms, well inside the window above).
export const REST_AFTER_MS = 3000;
const NAMES = Object.keys(SOUND_URLS) as SoundName[];

interface Voice {
  source: AudioBufferSourceNode;
  gain: GainNode;
}

interface SoundState {
  ctx: AudioContext | null;
  unavailable: boolean;
  preload: Promise<void> | null;
  enabled: boolean;
  buffers: Map<SoundName, AudioBuffer>;
  lastPlay: Map<SoundName, number>;
  voices: Map<SoundName, Voice>;
  resumeArmed: boolean;
  sounding: number; // voices started and not yet ended
  restTimer: ReturnType<typeof setTimeout> | null;
  suspending: boolean; // a suspend asked for and not yet done: the context still says "running"
}

function freshState(): SoundState {
  return {
    ctx: null,
    unavailable: false,
    preload: null,
    enabled: true,
    buffers: new Map(),
    lastPlay: new Map(),
    voices: new Map(),
    resumeArmed: false,
    sounding: 0,
    restTimer: null,
    suspending: false,
  };
}

let state = freshState();

// For tests: forget the page's audio state.
export function resetSoundsForTest(): void {
  if (state.restTimer !== null) clearTimeout(state.restTimer);
  state = freshState();
}

// Suspends the context after REST_AFTER_MS unless a voice sounds by then.
function restLater(ctx: AudioContext, owner: SoundState = state): void {
  if (owner.restTimer !== null) clearTimeout(owner.restTimer);
  owner.restTimer = setTimeout(() => {
    owner.restTimer = null;
    if (owner.sounding !== 0 || ctx.state !== "running") return;
    owner.suspending = true;
    ctx.suspend().then(
      () => (owner.suspending = false),
      () => (owner.suspending = false),
    );
  }, REST_AFTER_MS);
}

function context(): AudioContext | null {
  if (state.ctx || state.unavailable) return state.ctx;
  try {
    const ctx = new AudioContext({ latencyHint: "interactive" });
    state.ctx = ctx;
    // The engine starts a new context suspended and runs it once its output
    // is up, which a slow sound server can put after the rest was looked at:
    // a context that comes to run with nothing sounding rests from then.
    const owner = state;
    ctx.addEventListener("statechange", () => {
      if (ctx.state === "running" && owner.sounding === 0 && owner.restTimer === null) restLater(ctx, owner);
    });
  } catch (err) {
    state.unavailable = true;
    console.warn("Web Audio tidak tersedia:", err);
  }
  return state.ctx;
}

// Autoplay is allowed by the shell, but a context that still starts
// suspended is resumed by the first pointer or key press.
function armResume(ctx: AudioContext): void {
  if (state.resumeArmed || typeof window === "undefined") return;
  state.resumeArmed = true;
  const resume = () => {
    window.removeEventListener("pointerdown", resume, true);
    window.removeEventListener("keydown", resume, true);
    if (ctx.state !== "running") ctx.resume().then(() => restLater(ctx), () => {});
  };
  window.addEventListener("pointerdown", resume, true);
  window.addEventListener("keydown", resume, true);
}

async function load(ctx: AudioContext, name: SoundName): Promise<void> {
  try {
    const res = await fetch(SOUND_URLS[name]);
    const data = await res.arrayBuffer();
    state.buffers.set(name, await ctx.decodeAudioData(data));
  } catch (err) {
    console.warn(`Gagal memuat suara "${name}"`, err);
  }
}

export function preloadSounds(): Promise<void> {
  if (state.preload) return state.preload;
  const ctx = context();
  if (!ctx) {
    state.preload = Promise.resolve();
    return state.preload;
  }
  armResume(ctx);
  state.preload = Promise.all(NAMES.map((n) => load(ctx, n))).then(() => restLater(ctx));
  return state.preload;
}

export function setSoundsEnabled(on: boolean): void {
  state.enabled = on;
  if (!on) for (const name of [...state.voices.keys()]) stopSound(name);
}

export function stopSound(name: SoundName): void {
  const ctx = state.ctx;
  const voice = state.voices.get(name);
  if (!ctx || !voice) return;
  state.voices.delete(name);
  try {
    const now = ctx.currentTime;
    const g = voice.gain.gain;
    g.cancelScheduledValues(now);
    g.setValueAtTime(g.value, now);
    g.linearRampToValueAtTime(0, now + FADE_OUT_S);
    voice.source.stop(now + FADE_OUT_S + STOP_AFTER_FADE_S);
  } catch {
    // the voice may have ended on its own already
  }
}

function startVoice(ctx: AudioContext, name: SoundName, buffer: AudioBuffer): void {
  if (EXCLUSIVE_SOUNDS.has(name)) stopSound(name);
  const source = ctx.createBufferSource();
  const gain = ctx.createGain();
  source.buffer = buffer;
  gain.gain.value = SOUND_GAIN[name];
  source.connect(gain);
  gain.connect(ctx.destination);
  const voice: Voice = { source, gain };
  const owner = state;
  source.onended = () => {
    source.disconnect();
    gain.disconnect();
    if (owner.voices.get(name) === voice) owner.voices.delete(name);
    owner.sounding -= 1;
    if (owner.sounding === 0) restLater(ctx, owner);
  };
  if (EXCLUSIVE_SOUNDS.has(name)) state.voices.set(name, voice);
  source.start();
  owner.sounding += 1; // counted once started: only a started source ends
}

export function playSound(name: SoundName): void {
  if (!state.enabled) return;
  const now = performance.now();
  const last = state.lastPlay.get(name);
  if (last !== undefined && now - last < SOUND_MIN_INTERVAL_MS[name]) return;
  state.lastPlay.set(name, now);

  const ctx = context();
  if (!ctx) return;
  const buffer = state.buffers.get(name);
  if (buffer) {
    sound(ctx, name, buffer, now);
    return;
  }
  // The samples load on first need (a drag entering, a view opening), so the
  // first drop can come before they are in: it sounds once they are, unless
  // that is too late to belong to it.
  const owner = state;
  void preloadSounds().then(() => {
    const loaded = owner.buffers.get(name);
    const at = performance.now();
    if (state === owner && owner.enabled && loaded && at - now < LOADING_WAIT_MS) sound(ctx, name, loaded, at);
  });
}

// Starts a voice now, or once the resting context has resumed if that comes
// within the resume window of `askedAt`.
function sound(ctx: AudioContext, name: SoundName, buffer: AudioBuffer, askedAt: number): void {
  if (ctx.state === "running" && !state.suspending) {
    startVoice(ctx, name, buffer);
    return;
  }
  // A resume asked for while a suspend is under way runs after it.
  ctx.resume().then(
    () => {
      const late = performance.now() - askedAt >= RESUME_WINDOW_MS;
      if (state.enabled && ctx.state === "running" && !late) startVoice(ctx, name, buffer);
      else if (state.sounding === 0) restLater(ctx);
    },
    () => {},
  );
}
