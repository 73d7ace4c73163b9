// The sky's frame loop: stars, sun, moon, clouds and lightning on the back
// canvas, rain and snow landing on the text on the front canvas. Owned by one
// `SkyScene`; all state lives here and dies with it.
import type { PrayerDay } from "./computePrayer";
import {
  BOLT_LIFE_S,
  RAIN_RATE,
  SNOW_RATE,
  between,
  cloudDensity,
  hex,
  lightningEnvelope,
  makeLightning,
  moonPhase,
  nightFraction,
  rgbCss,
  skyAt,
  skyCover,
  skyKeyframes,
  sunPlace,
  type Bolt,
  type Random,
  type Rgb,
  type SkyKey,
} from "./sky";
import { crossing, type Surface } from "./skySurfaces";

export interface SkyInputs {
  day: PrayerDay;
  rain: number;
  snow: number;
  thunder: boolean;
  cloud: number;
}

interface Drop { x: number; y: number; vx: number; vy: number; front: boolean }
interface Spark { x: number; y: number; vx: number; vy: number; life: number; max: number; r: number }
interface Bead { x: number; top: number; base: number; life: number; max: number; r: number }
interface Flake { x: number; y: number; vx: number; vy: number; term: number; r: number; sway: number; phase: number; front: boolean; landed: boolean }
interface Settled { x: number; y: number; life: number; max: number; r: number }
interface Star { x: number; y: number; r: number; speed: number; phase: number; big: boolean }
interface Cloud { x: number; y: number; scale: number; speed: number; alpha: number }

const LIMITS = { drops: 260, sparks: 160, beads: 70, flakes: 240, settled: 140 };
const IDLE_FRAME_MS = 66; // the idle cap, about 15 frames a second
// The idle loop's rest between frames: about 10 frames a second, the rate the
// sky has shown at rest, each costing one rendering update.
const IDLE_REST_MS = 100;
const SUN_LOW = hex("#ff8a4c");
const SUN_HIGH = hex("#fff2b8");
const mix = (a: Rgb, b: Rgb, f: number): Rgb => a.map((c, i) => c + (b[i] - c) * f) as Rgb;
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

// Every canvas of the sky is a software one. WebKit puts a plain 2D canvas
// on the GPU, and on a software GL (Mesa's, on a machine without a GPU
// driver) its compositor thread crashed the web process within a few
// openings of the view; the sky's few small layers gain nothing there.
const context2d = (c: HTMLCanvasElement) => c.getContext("2d", { willReadFrequently: true });

const moonSprites = new Map<number, HTMLCanvasElement>();

/** A 44-px moon at a phase, drawn once per 1/60 of a phase. */
export function moonSprite(phase: number): HTMLCanvasElement {
  const step = Math.round(phase * 60) % 60;
  let c = moonSprites.get(step);
  if (c) return c;
  c = document.createElement("canvas");
  c.width = c.height = 44;
  const g = context2d(c);
  if (g) {
    const p = step / 60;
    g.translate(22, 22);
    g.fillStyle = "rgba(210, 215, 255, 0.16)";
    g.beginPath();
    g.arc(0, 0, 10, 0, Math.PI * 2);
    g.fill();
    const waxing = p < 0.5;
    const rx = Math.max(0.01, Math.abs(Math.cos(2 * Math.PI * p)) * 10);
    const gibbous = p > 0.25 && p < 0.75;
    g.beginPath();
    // The limb, top to bottom: the right half while waxing, the left half
    // while waning.
    g.arc(0, 0, 10, -Math.PI / 2, Math.PI / 2, !waxing);
    // The terminator, bottom back to top: a crescent's bulges into the lit
    // half (leaving a sliver), a gibbous moon's into the dark half. From the
    // bottom, anticlockwise passes through the right side.
    const throughRight = gibbous ? !waxing : waxing;
    g.ellipse(0, 0, rx, 10, 0, Math.PI / 2, -Math.PI / 2, throughRight);
    g.closePath();
    const grad = g.createLinearGradient(-10, -10, 10, 10);
    grad.addColorStop(0, "#fbfaff");
    grad.addColorStop(1, "#d9d9f2");
    g.fillStyle = grad;
    g.fill();
  }
  moonSprites.set(step, c);
  return c;
}

const glowSprites = new Map<string, HTMLCanvasElement>();

/**
 * A radial glow from the colour to transparent, `radius` px at `ratio` device
 * pixels per px, drawn once per size, ratio and colour: drawn back at whole
 * device pixels it is a plain copy, with no resampling on each frame.
 */
function glowSprite(radius: number, c: Rgb, ratio: number): HTMLCanvasElement {
  const d = Math.max(2, Math.round(radius * 2 * ratio));
  const key = `${d}|${c.map(Math.round).join(",")}`;
  let sprite = glowSprites.get(key);
  if (sprite) return sprite;
  if (glowSprites.size > 96) glowSprites.clear(); // colours drift over the day
  sprite = document.createElement("canvas");
  sprite.width = sprite.height = d;
  const g = context2d(sprite);
  if (g) {
    const grad = g.createRadialGradient(d / 2, d / 2, 0, d / 2, d / 2, d / 2);
    grad.addColorStop(0, rgbCss(c, 1));
    grad.addColorStop(1, rgbCss(c, 0));
    g.fillStyle = grad;
    g.fillRect(0, 0, d, d);
  }
  glowSprites.set(key, sprite);
  return sprite;
}

/** Puffs of a cloud: offset x, offset y and radius, in units of its size. */
const PUFFS = [
  [-0.95, 0.15, 0.6],
  [-0.35, -0.2, 0.8],
  [0.35, -0.1, 0.75],
  [1, 0.2, 0.55],
] as const;

export interface SkyEngineOptions {
  back: HTMLCanvasElement;
  front: HTMLCanvasElement;
  inputs: () => SkyInputs;
  surfaces: () => readonly Surface[];
  random?: Random;
  now?: () => number;
}

export class SkyEngine {
  private w = 0;
  private h = 0;
  private readonly rnd: Random;
  private readonly now: () => number;
  private readonly stars: Star[];
  private readonly clouds: Cloud[];
  private drops: Drop[] = [];
  private sparks: Spark[] = [];
  private beads: Bead[] = [];
  private flakes: Flake[] = [];
  private settled: Settled[] = [];
  private rainAcc = 0;
  private snowAcc = 0;
  private shooting: { x: number; y: number; vx: number; vy: number; life: number } | null = null;
  private nextShooting: number;
  private bolt: { bolt: Bolt; life: number } | null = null;
  private nextBolt: number;
  private ratio = 1;
  /** Whether the front canvas holds anything; an empty one is left alone. */
  private frontDrawn = true;
  private cloudKey = "";
  private cloudSprites: { canvas: HTMLCanvasElement; left: number; top: number }[] = [];
  private lastFrame = -Infinity;
  private rested = false; // the idle rest is over: the next frame is drawn
  private lastT: number | null = null;
  /** The first frame's time (ms): the scene's own clock starts there. */
  private mountMs: number | null = null;
  /** Visible star strength of the last frame drawn: twinkling keeps the loop at full rate. */
  private visibleStars = 0;
  private keysFor: PrayerDay | null = null;
  private keys: SkyKey[] = [];
  private frame = 0;
  private sleep: ReturnType<typeof setTimeout> | undefined;
  /** Frames drawn; read by the cost checks. */
  frames = 0;

  constructor(private readonly opts: SkyEngineOptions) {
    this.rnd = opts.random ?? Math.random;
    this.now = opts.now ?? Date.now;
    const r = this.rnd;
    this.stars = Array.from({ length: 55 }, () => ({
      x: r(),
      y: between(r, 0, 0.8),
      r: between(r, 0.5, 1.4),
      speed: between(r, 0.8, 3.2),
      phase: between(r, 0, Math.PI * 2),
      big: r() < 0.18,
    }));
    this.clouds = Array.from({ length: 7 }, (_, i) => ({
      x: i / 7 + between(r, -0.05, 0.05),
      y: between(r, 0.04, 0.55),
      scale: between(r, 0.7, 1.5),
      speed: between(r, 3, 9),
      alpha: between(r, 0.55, 1),
    }));
    this.nextShooting = between(r, 4, 10);
    this.nextBolt = between(r, 3, 8);
  }

  resize(w: number, h: number, dpr: number): void {
    this.w = w;
    this.h = h;
    const ratio = Math.min(2, dpr || 1);
    this.ratio = ratio;
    this.frontDrawn = true;
    for (const c of [this.opts.back, this.opts.front]) {
      c.width = Math.round(w * ratio);
      c.height = Math.round(h * ratio);
      c.style.width = `${w}px`;
      c.style.height = `${h}px`;
      context2d(c)?.setTransform(ratio, 0, 0, ratio, 0, 0);
    }
  }

  start(): void {
    // While idle the loop rests between frames instead of waking on every
    // display frame, and draws each frame it asks for after a rest: a frame
    // asked for and skipped still costs the page a whole rendering update.
    const loop = (ms: number) => {
      this.tick(ms);
      if (this.active(this.opts.inputs())) this.frame = requestAnimationFrame(loop);
      else {
        const wait = Math.max(0, this.lastFrame + IDLE_REST_MS - performance.now());
        this.sleep = setTimeout(() => {
          this.rested = true;
          this.frame = requestAnimationFrame(loop);
        }, wait);
      }
    };
    this.frame = requestAnimationFrame(loop);
  }

  stop(): void {
    cancelAnimationFrame(this.frame);
    clearTimeout(this.sleep);
  }

  private active(inp: SkyInputs): boolean {
    return (
      inp.rain > 0 ||
      inp.snow > 0 ||
      this.rainParticles() + this.snowParticles() > 0 ||
      this.shooting !== null ||
      this.bolt !== null ||
      this.visibleStars > 0.02
    );
  }

  /** One frame at time `ms` (animation-frame time); skipped when idle and too soon. */
  tick(ms: number): void {
    const inp = this.opts.inputs();
    if (!this.active(inp) && !this.rested && ms - this.lastFrame < IDLE_FRAME_MS) return;
    this.rested = false;
    this.lastFrame = ms;
    // Seconds since the scene mounted, so the first shooting star and bolt
    // wait their 4-10 s and 3-8 s whenever the view opens.
    this.mountMs ??= ms;
    const t = (ms - this.mountMs) / 1000;
    const dt = this.lastT === null ? 0 : Math.min(0.05, Math.max(0, t - this.lastT));
    this.lastT = t;
    this.frames++;
    this.draw(inp, t, dt);
  }

  private draw(inp: SkyInputs, t: number, dt: number): void {
    const back = context2d(this.opts.back);
    const front = context2d(this.opts.front);
    if (!back || !front || this.w === 0) return;
    if (this.keysFor !== inp.day) {
      this.keysFor = inp.day;
      this.keys = skyKeyframes(inp.day);
    }
    const now = this.now();
    const { stars } = skyAt(this.keys, now);
    const cover = skyCover(inp.rain, inp.snow, inp.cloud);
    const celestial = 1 - 0.9 * cover;
    this.visibleStars = stars * (1 - cover);
    back.clearRect(0, 0, this.w, this.h);
    // Clearing a canvas repaints it even when it was empty: most of the day
    // the front one has nothing on it.
    if (this.frontDrawn) front.clearRect(0, 0, this.w, this.h);
    if (stars > 0.02) this.drawStars(back, t, stars * (1 - 0.9 * cover));
    this.drawShooting(back, t, dt, stars, cover);
    this.drawSun(back, t, now, inp.day, celestial);
    this.drawMoon(back, now, inp.day, celestial);
    this.drawClouds(back, t, inp, stars);
    this.drawLightning(back, t, dt, inp);
    // Without weather or particles neither touches a canvas.
    if (inp.rain > 0 || this.rainParticles() > 0) this.stepRain(back, front, dt, inp);
    else this.rainAcc = 0;
    if (inp.snow > 0 || this.snowParticles() > 0) this.stepSnow(back, front, t, dt, inp);
    else this.snowAcc = 0;
    this.frontDrawn = this.rainParticles() + this.snowParticles() > 0;
  }

  private rainParticles(): number {
    return this.drops.length + this.sparks.length + this.beads.length;
  }

  private snowParticles(): number {
    return this.flakes.length + this.settled.length;
  }

  private drawStars(g: CanvasRenderingContext2D, t: number, e: number): void {
    g.lineWidth = 0.6;
    for (const s of this.stars) {
      const w = 0.5 + 0.5 * Math.sin(t * s.speed + s.phase);
      const a = e * (0.2 + 0.8 * w);
      if (a < 0.02) continue;
      const x = s.x * this.w;
      const y = s.y * this.h;
      g.fillStyle = `rgba(255, 250, 235, ${a})`;
      g.beginPath();
      g.arc(x, y, s.r * (0.85 + 0.3 * w), 0, Math.PI * 2);
      g.fill();
      if (s.big) {
        const l = 2.5 + 3.5 * w;
        g.strokeStyle = `rgba(255, 250, 235, ${a * 0.8})`;
        g.beginPath();
        g.moveTo(x - l, y);
        g.lineTo(x + l, y);
        g.moveTo(x, y - l);
        g.lineTo(x, y + l);
        g.stroke();
      }
    }
  }

  private drawShooting(g: CanvasRenderingContext2D, t: number, dt: number, stars: number, cover: number): void {
    const r = this.rnd;
    if (!this.shooting && stars > 0.6 && cover < 0.3 && t > this.nextShooting) {
      this.shooting = {
        x: this.w * between(r, 0.35, 0.95),
        y: this.h * between(r, 0.05, 0.35),
        vx: -between(r, 200, 280),
        vy: between(r, 90, 140),
        life: 0,
      };
    }
    const s = this.shooting;
    if (!s) return;
    s.life += dt;
    s.x += s.vx * dt;
    s.y += s.vy * dt;
    if (s.life >= 0.8) {
      this.shooting = null;
      this.nextShooting = t + between(r, 8, 22);
      return;
    }
    const tailX = s.x - s.vx * 0.12;
    const tailY = s.y - s.vy * 0.12;
    const grad = g.createLinearGradient(s.x, s.y, tailX, tailY);
    grad.addColorStop(0, `rgba(255, 255, 255, ${0.9 * (1 - s.life / 0.8)})`);
    grad.addColorStop(1, "rgba(255, 255, 255, 0)");
    g.strokeStyle = grad;
    g.lineWidth = 1.3;
    g.beginPath();
    g.moveTo(s.x, s.y);
    g.lineTo(tailX, tailY);
    g.stroke();
  }

  /** `v` px moved to the nearest whole device pixel. */
  private snap(v: number): number {
    return Math.round(v * this.ratio) / this.ratio;
  }

  // Soft glows (sun, moon, cloud puffs) are drawn from cached sprites: a
  // radial gradient per puff and frame was most of an idle frame's cost.
  private glow(g: CanvasRenderingContext2D, x: number, y: number, radius: number, c: Rgb, alpha: number): void {
    if (alpha <= 0.003) return;
    const sprite = glowSprite(radius, c, this.ratio);
    const size = sprite.width / this.ratio;
    g.globalAlpha = Math.min(1, alpha);
    g.drawImage(sprite, this.snap(x - size / 2), this.snap(y - size / 2), size, size);
    g.globalAlpha = 1;
  }

  private drawSun(g: CanvasRenderingContext2D, t: number, now: number, day: PrayerDay, celestial: number): void {
    const rise = day.sunrise.getTime();
    const f = (now - rise) / (day.maghrib.getTime() - rise);
    const p = sunPlace(f, this.w, this.h);
    if (!p) return;
    const c = mix(SUN_LOW, SUN_HIGH, Math.min(1, 1.8 * Math.max(0, p.s)));
    const pulse = 0.9 + 0.1 * Math.sin(1.7 * t);
    this.glow(g, p.x, p.y, 70, c, 0.3 * celestial * pulse);
    this.glow(g, p.x, p.y, 26, c, 0.6 * celestial);
    g.lineWidth = 1.4;
    g.lineCap = "round";
    for (let k = 0; k < 12; k++) {
      const a = (k * Math.PI) / 6 + 0.12 * t;
      const outer = 15 + 3 * Math.sin(1.3 * t + 2 * k);
      g.strokeStyle = rgbCss(c, 0.5 * celestial * (0.6 + 0.4 * Math.sin(2 * t + k)));
      g.beginPath();
      g.moveTo(p.x + Math.cos(a) * 11, p.y + Math.sin(a) * 11);
      g.lineTo(p.x + Math.cos(a) * outer, p.y + Math.sin(a) * outer);
      g.stroke();
    }
    g.fillStyle = rgbCss(c, celestial);
    g.beginPath();
    g.arc(p.x, p.y, 7.4, 0, Math.PI * 2);
    g.fill();
  }

  private drawMoon(g: CanvasRenderingContext2D, now: number, day: PrayerDay, celestial: number): void {
    const n = nightFraction(now, day);
    if (!(n > -0.05 && n < 1.05)) return;
    const x = this.w * (0.06 + 0.88 * n);
    const y = this.h * 1.02 - Math.sin(Math.PI * clamp01(n)) * this.h * 0.8;
    this.glow(g, x, y, 40, [205, 215, 255], 0.2 * celestial);
    g.globalAlpha = celestial;
    g.drawImage(moonSprite(moonPhase(now)), x - 22, y - 22);
    g.globalAlpha = 1;
  }

  private drawClouds(g: CanvasRenderingContext2D, t: number, inp: SkyInputs, stars: number): void {
    const density = cloudDensity(inp.rain, inp.snow, inp.cloud);
    if (density <= 0.03) return;
    const dark = inp.rain > 0 ? Math.min(1, 0.5 + 0.2 * inp.rain) : 0;
    const dayC = mix(hex("#a8b2cd"), hex("#7d879f"), dark);
    const nightC = mix(hex("#6c78a6"), hex("#505a80"), dark);
    const c = mix(dayC, nightC, clamp01(stars));
    const key = `${c.map(Math.round).join(",")}|${density}|${this.ratio}`;
    if (key !== this.cloudKey) {
      this.cloudKey = key;
      this.cloudSprites = this.clouds.map((cl) => this.cloudSprite(cl, c, density * cl.alpha * 0.2));
    }
    const band = 1.5 * this.w;
    this.clouds.forEach((cl, i) => {
      const x = (((cl.x * band + t * cl.speed) % band) + band) % band - 0.25 * this.w;
      const { canvas, left, top } = this.cloudSprites[i];
      g.drawImage(canvas, this.snap(x + left), this.snap(cl.y * this.h + top), canvas.width / this.ratio, canvas.height / this.ratio);
    });
  }

  /**
   * A cloud's four puffs drawn once into a layer of its own, which then only
   * moves: the puffs are redrawn only when the colour or the density changes.
   */
  private cloudSprite(cl: Cloud, c: Rgb, alpha: number): { canvas: HTMLCanvasElement; left: number; top: number } {
    const size = 26 * cl.scale;
    const puffs = PUFFS.map(([dx, dy, r]) => ({ x: dx * size, y: dy * size, r: r * size * 1.4 }));
    const left = Math.floor(Math.min(...puffs.map((p) => p.x - p.r))) - 1;
    const top = Math.floor(Math.min(...puffs.map((p) => p.y - p.r))) - 1;
    const right = Math.ceil(Math.max(...puffs.map((p) => p.x + p.r))) + 1;
    const bottom = Math.ceil(Math.max(...puffs.map((p) => p.y + p.r))) + 1;
    const canvas = document.createElement("canvas");
    canvas.width = Math.round((right - left) * this.ratio);
    canvas.height = Math.round((bottom - top) * this.ratio);
    const cg = context2d(canvas);
    if (cg) {
      cg.setTransform(this.ratio, 0, 0, this.ratio, -left * this.ratio, -top * this.ratio);
      for (const p of puffs) this.glow(cg, p.x, p.y, p.r, c, alpha);
    }
    return { canvas, left, top };
  }

  private drawLightning(g: CanvasRenderingContext2D, t: number, dt: number, inp: SkyInputs): void {
    if (inp.thunder && inp.rain > 0 && !this.bolt && t > this.nextBolt) {
      this.bolt = { bolt: makeLightning(this.w, this.h, this.rnd), life: 0 };
      this.nextBolt = t + between(this.rnd, 4, 10);
    }
    const b = this.bolt;
    if (!b) return;
    b.life += dt;
    if (b.life >= BOLT_LIFE_S) {
      this.bolt = null;
      return;
    }
    const bright = lightningEnvelope(b.life);
    g.fillStyle = `rgba(225, 232, 255, ${0.1 * bright})`;
    g.fillRect(0, 0, this.w, this.h);
    g.lineJoin = "round";
    g.lineCap = "round";
    const stroke = (pts: [number, number][], width: number, color: string) => {
      g.lineWidth = width;
      g.strokeStyle = color;
      g.beginPath();
      pts.forEach(([x, y], i) => (i ? g.lineTo(x, y) : g.moveTo(x, y)));
      g.stroke();
    };
    for (const [color, main, branch] of [
      [`rgba(160, 190, 255, ${0.35 * bright})`, 6, 3],
      [`rgba(255, 255, 255, ${bright})`, 1.7, 0.9],
    ] as const) {
      stroke(b.bolt.main, main, color);
      for (const br of b.bolt.branches) stroke(br, branch, color);
    }
  }

  private splash(x: number, y: number, strength: number, heavy: boolean): void {
    if (this.sparks.length >= LIMITS.sparks) return;
    const r = this.rnd;
    const n = 3 + (r() < 0.5 ? 1 : 0) + (heavy ? 1 : 0);
    for (let i = 0; i < n; i++) {
      const a = between(r, 0.15, 0.85) * Math.PI;
      const v = between(r, 45, 125);
      const max = between(r, 0.28, 0.52);
      this.sparks.push({ x, y, vx: Math.cos(a) * v, vy: -Math.sin(a) * v * (0.7 + strength / 900), life: max, max, r: between(r, 0.6, 1.3) });
    }
  }

  private stepRain(back: CanvasRenderingContext2D, front: CanvasRenderingContext2D, dt: number, inp: SkyInputs): void {
    const r = this.rnd;
    const surfaces = this.drops.length || inp.rain ? this.opts.surfaces() : [];
    if (inp.rain > 0) {
      this.rainAcc += RAIN_RATE[inp.rain] * (this.w / 400) * dt;
      while (this.rainAcc >= 1) {
        this.rainAcc -= 1;
        if (this.drops.length >= LIMITS.drops) continue;
        const isFront = r() < 0.45;
        const vx = 36 * (inp.thunder ? 1.6 : 1) * (isFront ? 1 : 0.9);
        this.drops.push({
          x: between(r, -0.15 * this.w, this.w),
          y: between(r, -30, -8),
          vx,
          vy: isFront ? between(r, 260, 380) : between(r, 200, 300),
          front: isFront,
        });
      }
    } else this.rainAcc = 0;

    const backPath = new Path2D();
    const frontPath = new Path2D();
    const kept: Drop[] = [];
    for (const d of this.drops) {
      d.vy = Math.min(d.front ? 640 : 520, d.vy + 900 * dt);
      const ny = d.y + d.vy * dt;
      const nx = d.x + d.vx * dt;
      if (d.front) {
        const hit = crossing(surfaces, d.x, d.y, ny);
        if (hit) {
          this.splash(d.x, hit.top, d.vy * (hit.hard ? 1.6 : 1), inp.rain === 3);
          if (!hit.hard && this.beads.length < LIMITS.beads && r() < 0.55) {
            const max = between(r, 0.9, 1.7);
            this.beads.push({ x: d.x, top: hit.top, base: hit.base, life: 0, max, r: between(r, 0.9, 1.5) });
          }
          continue;
        }
      }
      d.x = nx;
      d.y = ny;
      if (d.y > this.h + 12 || d.x > this.w + 20) continue;
      const len = d.front ? 0.022 : 0.02;
      const path = d.front ? frontPath : backPath;
      path.moveTo(d.x, d.y);
      path.lineTo(d.x - d.vx * len, d.y - d.vy * len);
      kept.push(d);
    }
    this.drops = kept;
    back.strokeStyle = "rgba(190, 215, 255, 0.24)";
    back.lineWidth = 0.8;
    back.stroke(backPath);
    front.strokeStyle = "rgba(190, 215, 255, 0.8)";
    front.lineWidth = 1.2;
    front.stroke(frontPath);

    const sparkPath = new Path2D();
    this.sparks = this.sparks.filter((s) => {
      s.life -= dt;
      if (s.life <= 0) return false;
      s.vy += 520 * dt;
      s.x += s.vx * dt;
      s.y += s.vy * dt;
      sparkPath.moveTo(s.x + s.r, s.y);
      sparkPath.arc(s.x, s.y, s.r, 0, Math.PI * 2);
      return true;
    });
    front.fillStyle = "rgba(200, 225, 255, 0.6)";
    front.fill(sparkPath);

    this.beads = this.beads.filter((b) => {
      b.life += dt;
      if (b.life >= b.max) {
        if (this.drops.length < LIMITS.drops) this.drops.push({ x: b.x, y: b.base, vx: 0, vy: 40, front: true });
        return false;
      }
      const n = b.life / b.max;
      const size = b.r * (0.4 + 0.6 * Math.min(1, b.life / 0.1));
      const y = b.top + (b.base - b.top) * Math.pow(n, 2.2);
      const alpha = n > 0.9 ? (1 - n) / 0.1 : 1;
      front.fillStyle = `rgba(190, 215, 255, ${0.85 * alpha})`;
      front.beginPath();
      front.ellipse(b.x, y, size * 0.9, size * 1.15, 0, 0, Math.PI * 2);
      front.fill();
      front.fillStyle = `rgba(255, 255, 255, ${0.9 * alpha})`;
      front.beginPath();
      front.arc(b.x - size * 0.3, y - size * 0.35, size * 0.3, 0, Math.PI * 2);
      front.fill();
      return true;
    });
  }

  private stepSnow(back: CanvasRenderingContext2D, front: CanvasRenderingContext2D, t: number, dt: number, inp: SkyInputs): void {
    const r = this.rnd;
    const surfaces = this.flakes.length || inp.snow ? this.opts.surfaces() : [];
    if (inp.snow > 0) {
      this.snowAcc += SNOW_RATE[inp.snow] * (this.w / 400) * dt;
      while (this.snowAcc >= 1) {
        this.snowAcc -= 1;
        if (this.flakes.length >= LIMITS.flakes) continue;
        const isFront = r() < 0.4;
        this.flakes.push({
          x: between(r, -0.1 * this.w, 1.1 * this.w),
          y: between(r, -16, -4),
          vx: 10,
          vy: between(r, 10, 25),
          term: isFront ? between(r, 40, 70) : between(r, 25, 45),
          r: isFront ? between(r, 1.1, 2) : between(r, 0.7, 1.3),
          sway: between(r, 0.8, 2.4),
          phase: between(r, 0, Math.PI * 2),
          front: isFront,
          landed: !isFront, // back flakes never land
        });
      }
    } else this.snowAcc = 0;

    const backPath = new Path2D();
    const frontPath = new Path2D();
    const kept: Flake[] = [];
    for (const f of this.flakes) {
      f.vy += (f.term - f.vy) * Math.min(1, 3 * dt);
      f.vx += (10 - f.vx) * Math.min(1, 2 * dt);
      const nx = f.x + (f.vx + 12 * Math.sin(t * f.sway + f.phase)) * dt;
      const ny = f.y + f.vy * dt;
      if (!f.landed) {
        const hit = crossing(surfaces, f.x, f.y, ny);
        if (hit) {
          if (r() < (hit.hard ? 0.65 : 0.4)) {
            f.y = hit.top - 0.5;
            f.vy = -between(r, 45, 90);
            f.vx = between(r, -30, 30);
            f.landed = true;
            kept.push(f);
            continue;
          }
          if (this.settled.length < LIMITS.settled) {
            const max = between(r, 3, 7);
            this.settled.push({ x: f.x, y: hit.top, life: 0, max, r: between(r, 0.9, 1.6) * (hit.hard ? 1.2 : 1) });
          }
          continue;
        }
      }
      f.x = nx;
      f.y = ny;
      if (f.y > this.h + 8 || f.x < -20 || f.x > this.w + 20) continue;
      const path = f.front ? frontPath : backPath;
      path.moveTo(f.x + f.r, f.y);
      path.arc(f.x, f.y, f.r, 0, Math.PI * 2);
      kept.push(f);
    }
    this.flakes = kept;
    back.fillStyle = "rgba(255, 255, 255, 0.45)";
    back.fill(backPath);
    front.fillStyle = "rgba(255, 255, 255, 0.9)";
    front.fill(frontPath);

    this.settled = this.settled.filter((s) => {
      s.life += dt;
      if (s.life >= s.max) {
        if (r() < 0.4 && this.flakes.length < LIMITS.flakes) {
          this.flakes.push({ x: s.x, y: s.y, vx: 0, vy: 5, term: 40, r: 0.9 * s.r, sway: 1.5, phase: 0, front: true, landed: true });
        }
        return false;
      }
      const n = s.life / s.max;
      const size = s.r * Math.min(1, s.life / 0.25);
      const alpha = n > 0.75 ? (1 - n) / 0.25 : 1;
      front.fillStyle = `rgba(255, 255, 255, ${0.9 * alpha})`;
      front.beginPath();
      front.ellipse(s.x, s.y, size * 1.5, size, 0, Math.PI, 0);
      front.fill();
      return true;
    });
  }
}
