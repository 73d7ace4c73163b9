// Measures what drawing the spectrum bars costs in the real executable
// (WebKitGTK, software painting under Xvfb) while a simulated track plays:
// the compact player as built and without its box's containment, beside its
// own bars hidden with and without levels arriving, and stand-in bars driven
// at 30 Hz by height, by a scaleY transform on their own layer, or on a
// small canvas. Each round runs every
// variant in turn on the same executable, so the variants of a round share
// the machine's load. A measurement, not a test: it prints.
//   TARNEL_BUILD_DIR=../build/release node_modules/.bin/jiti e2e/spectrumDrawCost.ts [seconds] [rounds]
import { nativeExecutable, startWithScenario } from "./native";
import { children, cpuNs, cpuSince, loadAverage, playingScenario } from "./processCost";

const seconds = Number(process.argv[2] ?? 6);
const rounds = Number(process.argv[3] ?? 2);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Stand-in bars next to the hidden real ones, stepped by a 30 Hz timer
// through animation frames; `draw` is the drawing of one frame.
const STAND_IN = (kind: "height" | "transform" | "canvas") => `(() => {
  const real = document.querySelector('[data-compact-player] [data-spectrum]');
  real.style.display = 'none';
  const host = document.createElement('div');
  host.id = '__standin';
  host.className = 'tarnel-spectrum';
  host.style.cssText = 'height:19px;width:21px';
  const levels = [0, 0, 0, 0, 0];
  let draw;
  if (${JSON.stringify(kind)} === 'canvas') {
    const c = document.createElement('canvas');
    c.width = 21 * devicePixelRatio; c.height = 19 * devicePixelRatio;
    c.style.cssText = 'width:21px;height:19px';
    host.style.display = 'block';
    host.appendChild(c);
    const g = c.getContext('2d');
    g.scale(devicePixelRatio, devicePixelRatio);
    draw = () => {
      g.clearRect(0, 0, 21, 19);
      levels.forEach((l, k) => {
        const h = 2.5 + 16.5 * l, x = 2 + k * 4.5, y = (19 - h) / 2;
        const grad = g.createLinearGradient(0, y + h, 0, y);
        grad.addColorStop(0, '#737b89'); grad.addColorStop(0.5, '#9da3ad'); grad.addColorStop(1, '#d2d5dc');
        g.globalAlpha = 0.9; g.fillStyle = grad;
        g.beginPath(); g.roundRect(x, y, 2.5, h, 1.25); g.fill();
      });
    };
  } else {
    const bars = levels.map(() => {
      const i = document.createElement('i');
      i.style.animation = 'none';
      if (${JSON.stringify(kind)} === 'transform') { i.style.height = '19px'; i.style.willChange = 'transform'; }
      host.appendChild(i);
      return i;
    });
    draw = ${JSON.stringify(kind)} === 'transform'
      ? () => levels.forEach((l, k) => (bars[k].style.transform = 'scaleY(' + ((2.5 + 16.5 * l) / 19).toFixed(4) + ')'))
      : () => levels.forEach((l, k) => (bars[k].style.height = (2.5 + 16.5 * l).toFixed(2) + 'px'));
  }
  real.parentElement.appendChild(host);
  const timer = setInterval(() => {
    for (let k = 0; k < 5; k++) levels[k] = Math.random();
    requestAnimationFrame(draw);
  }, 1000 / 30);
  window.__undo = () => { clearInterval(timer); host.remove(); real.style.display = ''; };
  return true;
})()`;

const SEND = (cmd: string, args: unknown) =>
  `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify({ id: 2147483000, cmd: ${JSON.stringify(cmd)}, args: ${JSON.stringify(args)} })), true)`;

const VARIANTS: { label: string; on: string; off: string }[] = [
  { label: "as built", on: "true", off: "true" },
  {
    label: "as built without the box's strict containment",
    on: "(document.querySelector('[data-compact-player] [data-spectrum]').style.contain = '', true)",
    off: "(document.querySelector('[data-compact-player] [data-spectrum]').style.contain = 'strict', true)",
  },
  {
    label: "bars hidden, levels still arriving",
    on: "(document.querySelector('[data-compact-player] [data-spectrum]').style.display = 'none', true)",
    off: "(document.querySelector('[data-compact-player] [data-spectrum]').style.display = '', true)",
  },
  {
    label: "bars hidden, analyser off (the floor of the stand-ins)",
    on: `${SEND("spectrum_set_active", { active: false })} && (document.querySelector('[data-compact-player] [data-spectrum]').style.display = 'none', true)`,
    off: `(document.querySelector('[data-compact-player] [data-spectrum]').style.display = '', true) && ${SEND("spectrum_set_active", { active: true })}`,
  },
  { label: "stand-in bars by height, analyser off", on: `${SEND("spectrum_set_active", { active: false })} && ${STAND_IN("height")}`, off: `window.__undo() && ${SEND("spectrum_set_active", { active: true })}` },
  { label: "stand-in bars by scaleY transform, analyser off", on: `${SEND("spectrum_set_active", { active: false })} && ${STAND_IN("transform")}`, off: `window.__undo() && ${SEND("spectrum_set_active", { active: true })}` },
  { label: "stand-in bars on a canvas, analyser off", on: `${SEND("spectrum_set_active", { active: false })} && ${STAND_IN("canvas")}`, off: `window.__undo() && ${SEND("spectrum_set_active", { active: true })}` },
];

async function main() {
  const exe = nativeExecutable();
  if (!exe) throw new Error("set TARNEL_BUILD_DIR to a build with the executable");
  const app = await startWithScenario(exe, { tarnelEnabled: true, languageChosen: true, language: "en" }, playingScenario());
  try {
    await app.waitFor("main", "!!document.querySelector('[data-compact-player] [data-spectrum]')", true);
    await sleep(3000);
    for (let r = 0; r < rounds; r++) {
      for (const v of VARIANTS) {
        await app.evaluate("main", v.on);
        await sleep(1000);
        const n0 = cpuNs(app.pid);
        const webUsed = cpuSince(children(app.pid));
        const t0 = process.hrtime.bigint();
        await sleep(seconds * 1000);
        const wall = Number(process.hrtime.bigint() - t0);
        const web = webUsed();
        const load = loadAverage();
        console.log(
          `${v.label}: native ${((100 * (cpuNs(app.pid) - n0)) / wall).toFixed(2)} %, web processes ${((100 * web) / wall).toFixed(2)} % of a core, load ${load}`,
        );
        await app.evaluate("main", v.off);
      }
    }
  } finally {
    await app.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
