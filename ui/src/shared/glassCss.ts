// Style sheets of the liquid-glass controls, injected by LiquidGlassLayer.
// `--lg-refract` is set per element to its SVG displacement filter.

const w = (a: number) => `rgba(255,255,255,${a})`;
const k = (a: number) => `rgba(0,0,0,${a})`;
const vgrad = (...stops: [number, number][]) =>
  `linear-gradient(180deg, ${stops.map(([a, p]) => `${w(a)} ${p}%`).join(", ")})`;
const glow = (size: number, a: number, b: number, c: number) =>
  `radial-gradient(circle ${size}px at var(--mx, 50%) var(--my, 12%), ${w(a)} 0%, ${w(b)} 45%, ${w(c)} 100%)`;
const rim = (...a: number[]) =>
  vgrad([a[0], 0], [a[1], 18], [a[2], 45], [a[3], 60], [a[4], 82], [a[5], 100]);

const LG_BG = `${vgrad([0.1, 0], [0.015, 28], [0, 62], [0.03, 100])}, ${w(0.02)}`;
const LG_BG_HOVER = `${vgrad([0.14, 0], [0.025, 30], [0, 62], [0.05, 100])}, ${w(0.035)}`;
const PRESS_BG = `${vgrad([0.035, 0], [0.008, 28], [0, 62], [0.015, 100])}, ${w(0.012)}`;
const PRESS_BG_HOVER = `${vgrad([0.045, 0], [0.01, 30], [0, 62], [0.02, 100])}, ${w(0.015)}`;
const DROP = `0 8px 22px -8px ${k(0.28)}`;
const shadow = (ring: number, top: number, bottom: number, inner: number | null) =>
  [
    `inset 0 0 0 1px ${w(ring)}`,
    `inset 0 1.5px 1px -0.5px ${w(top)}`,
    `inset 0 -1.5px 1px -0.5px ${w(bottom)}`,
    ...(inner === null ? [] : [`inset 0 0 12px ${w(inner)}`]),
    DROP,
  ].join(", ");
const MASK = `-webkit-mask: linear-gradient(#000 0 0) content-box, linear-gradient(#000 0 0);
  -webkit-mask-composite: xor; mask: linear-gradient(#000 0 0) content-box exclude, linear-gradient(#000 0 0);`;

// The fills and the refraction, which a surface both sets and reads itself,
// are registered as not inherited, and the glow's size and the frosted rim are
// written out per state rather than passed down. WebKit keys its cache of
// matched styles by the identity of an element's inherited custom properties
// and keeps an entry for as long as its rules live: a surface that declared
// inherited ones got a new identity at each restyle of its own (a hover, a
// spring's frame, a new refraction), and the entries for its pseudo-elements
// and children stayed behind for good. Only the pointer's `--mx` and `--my`
// stay inherited, as the glow pseudo-element reads them.
const OWN_PROPERTIES = ["--lg-bg", "--lg-bg-hover", "--lg-refract", "--gf-blur", "--gf-tint-top", "--gf-tint-bot", "--bk-bg", "--bk-bg-hover"];
const REGISTERED = OWN_PROPERTIES.map((name) => `@property ${name} { syntax: "*"; inherits: false; }`).join("\n");

export const LIQUID_GLASS_CSS = `
${REGISTERED}
.lg-glass {
  position: relative; isolation: isolate;
  --lg-bg: ${LG_BG};
  --lg-bg-hover: ${LG_BG_HOVER};
  background: var(--lg-bg);
  -webkit-backdrop-filter: var(--lg-refract,) blur(2px) saturate(190%) brightness(1.06);
  backdrop-filter: var(--lg-refract,) blur(2px) saturate(190%) brightness(1.06);
  box-shadow: ${shadow(0.05, 0.45, 0.22, 0.05)};
  transition: background 0.25s, box-shadow 0.25s;
}
.lg-glass:hover { background: var(--lg-bg-hover); }
.lg-glass::before {
  content: ""; position: absolute; inset: 0; padding: 1px; border-radius: inherit;
  background: ${rim(0.42, 0.12, 0.025, 0.025, 0.1, 0.26)};
  ${MASK}
  pointer-events: none; z-index: 2;
}
.lg-glass::after {
  content: ""; position: absolute; inset: 0; border-radius: inherit;
  background: ${glow(96, 0.4, 0.12, 0)};
  opacity: 0; pointer-events: none; z-index: -1;
  transition: opacity 0.45s cubic-bezier(0.22, 1, 0.36, 1);
}
.lg-glass:hover::after { opacity: 0.45; }
.lg-glass:active::after { opacity: 1; transition-duration: 0.12s; }

.lg-glass-press {
  --lg-bg: ${PRESS_BG};
  --lg-bg-hover: ${PRESS_BG_HOVER};
  box-shadow: ${shadow(0.03, 0.18, 0.08, null)};
}
.lg-glass-press::before { background: ${rim(0.16, 0.04, 0.015, 0.015, 0.04, 0.1)}; }
.lg-glass-press::after { background: ${glow(150, 0.14, 0.04, 0)}; }
.lg-glass-press:hover::after { opacity: 0; }
.lg-glass-press:active::after { opacity: 0.45; }
.lg-glass-press .lg-glass:hover { background: var(--lg-bg); }
.lg-glass-press .lg-glass:hover::after { opacity: 0; }
.lg-glass-press .lg-glass:active::after { opacity: 1; }

.lg-glass-still::after { display: none; }
.lg-glass-still:hover { background: var(--lg-bg); }

.lg-glass-lit {
  --lg-bg: linear-gradient(180deg, ${w(0.97)} 0%, ${w(0.84)} 100%);
  --lg-bg-hover: var(--lg-bg);
  box-shadow: inset 0 1px 0 ${w(1)}, inset 0 0 0 1px ${w(0.7)}, inset 0 -2px 4px ${k(0.2)},
    0 0 22px -4px ${w(0.6)}, ${`0 8px 22px -8px ${k(0.55)}`};
}
.lg-glass-lit.lg-glass-flat {
  box-shadow: inset 0 1px 0 ${w(1)}, inset 0 0 0 1px ${w(0.7)}, inset 0 -2px 4px ${k(0.2)};
}
.lg-glass-lit::after {
  background: radial-gradient(circle 96px at var(--mx, 50%) var(--my, 12%), ${w(0.95)} 0%, ${w(0)} 62%);
}

.lg-field {
  background: ${w(0.06)};
  -webkit-backdrop-filter: blur(18px) saturate(170%);
  backdrop-filter: blur(18px) saturate(170%);
  box-shadow: inset 0 1px 2px ${k(0.45)}, inset 0 -1px 0 ${w(0.25)}, inset 0 0 0 1px ${w(0.1)};
  transition: background 0.2s, box-shadow 0.2s;
}
.lg-field:focus, .lg-field:focus-within {
  background: ${w(0.12)};
  box-shadow: inset 0 1px 2px ${k(0.45)}, inset 0 0 0 1px ${w(0.3)}, 0 0 14px ${w(0.35)};
  outline: none;
}

@media (prefers-reduced-transparency: reduce) {
  .lg-glass, .lg-field {
    -webkit-backdrop-filter: none; backdrop-filter: none;
    background: rgba(40,40,44,0.92);
  }
}
`;

// Plain glass surfaces of the "glass" menu theme: a stronger tint and blur.
const PLAIN = `[data-menu-theme="glass"] .lg-glass:not(.lg-glass-lit):not(.lg-glass-press)`;
export const GLASS_THEME_CSS = `
${PLAIN} {
  --gf-blur: 8px; --gf-tint-top: 0.15; --gf-tint-bot: 0.09;
  --lg-bg: linear-gradient(180deg, rgba(255,255,255,var(--gf-tint-top)) 0%, rgba(255,255,255,var(--gf-tint-bot)) 100%);
  --lg-bg-hover: linear-gradient(180deg, rgba(255,255,255,calc(var(--gf-tint-top) + 0.04)) 0%,
    rgba(255,255,255,calc(var(--gf-tint-bot) + 0.04)) 100%);
  -webkit-backdrop-filter: var(--lg-refract,) blur(var(--gf-blur)) saturate(150%) brightness(1.06);
  backdrop-filter: var(--lg-refract,) blur(var(--gf-blur)) saturate(150%) brightness(1.06);
}
`;

const F = `[data-menu-theme="frosted"]`;
const I = " !important";
const frostedRim = (top: number, mid: number, bottom: number) => vgrad([top, 0], [mid, 50], [bottom, 100]);
const frostedShadow = (drop: boolean) =>
  `inset 0 1px 0 ${w(0.35)}${drop ? `, 0 6px 14px -6px ${k(0.35)}` : ""}`;
const litBg = (a: string, b: string) => `linear-gradient(180deg, ${a} 0%, ${b} 100%)`;

// The "frosted" menu theme: thin bright edges, little blur, quiet fills.
// Each kind of surface names its fill at rest and on hover (`--bk-bg`,
// `--bk-bg-hover`); surfaces that must not react keep the rest fill.
export const FROSTED_THEME_CSS = `
${F} .lg-glass {
  --bk-bg: linear-gradient(180deg, ${w(0.045)} 0%, ${w(0.012)} 100%);
  --bk-bg-hover: linear-gradient(180deg, ${w(0.08)} 0%, ${w(0.025)} 100%);
  background: var(--bk-bg)${I};
  -webkit-backdrop-filter: blur(1.5px) saturate(120%)${I};
  backdrop-filter: blur(1.5px) saturate(120%)${I};
  box-shadow: ${frostedShadow(true)}${I};
}
${F} .lg-glass::before { background: ${frostedRim(0.62, 0.36, 0.55)}${I}; }
${F} .lg-glass:hover::before { background: ${frostedRim(0.62, 0.48, 0.55)}${I}; }
${F} .lg-glass:hover {
  background: var(--bk-bg-hover)${I};
}
${F} .lg-glass::after { background: ${glow(96, 0.22, 0.06, 0)}${I}; }
${F} .lg-glass-press::after { background: ${glow(150, 0.22, 0.06, 0)}${I}; }
${F} .lg-glass .lg-glass {
  --bk-bg: linear-gradient(180deg, ${w(0.07)} 0%, ${w(0.025)} 100%);
  --bk-bg-hover: linear-gradient(180deg, ${w(0.12)} 0%, ${w(0.045)} 100%);
  -webkit-backdrop-filter: none${I}; backdrop-filter: none${I};
}
${F} .lg-glass-press {
  --bk-bg: ${w(0.02)};
  --bk-bg-hover: var(--bk-bg);
  box-shadow: 0 6px 14px -6px ${k(0.35)}${I};
}
${F} .lg-glass-press::before { background: ${frostedRim(0.42, 0.22, 0.34)}${I}; }
${F} .lg-glass-press:hover::before { background: ${frostedRim(0.42, 0.48, 0.34)}${I}; }
${F} .lg-glass-press:hover::after { opacity: 0${I}; }
${F} .lg-glass-press:active::after { opacity: 0.45${I}; }
${F} .lg-glass.lg-glass-lit {
  --bk-bg: ${litBg("#f4f4f6", "#d8d8dd")};
  --bk-bg-hover: ${litBg("#fafafb", "#e2e2e6")};
  box-shadow: inset 0 1px 0 ${w(1)}, inset 0 -2px 4px ${k(0.14)}, 0 6px 14px -6px ${k(0.45)}${I};
}
${F} .lg-glass-lit.lg-glass-flat { box-shadow: inset 0 1px 0 ${w(1)}, inset 0 -2px 4px ${k(0.14)}${I}; }
${F} .lg-glass-press .lg-glass, ${F} .lg-glass.lg-glass-still { --bk-bg-hover: var(--bk-bg); }
${F} .lg-field {
  background: ${w(0.035)}${I};
  -webkit-backdrop-filter: blur(1.5px)${I}; backdrop-filter: blur(1.5px)${I};
  box-shadow: inset 0 0 0 1px ${w(0.32)}${I};
}
${F} .lg-field:focus, ${F} .lg-field:focus-within {
  background: ${w(0.07)}${I};
  box-shadow: inset 0 0 0 1px ${w(0.6)}${I};
}
@media (prefers-reduced-transparency: reduce) {
  ${F} .lg-glass { --bk-bg: rgba(22,22,26,0.96)${I}; --bk-bg-hover: rgba(22,22,26,0.96)${I}; }
  ${F} .lg-field { background: rgba(22,22,26,0.96)${I}; }
  ${F} .lg-glass, ${F} .lg-field { -webkit-backdrop-filter: none${I}; backdrop-filter: none${I}; }
}
`;
