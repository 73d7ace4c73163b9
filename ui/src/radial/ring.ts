// The radial menu's pure parts: paging, slice geometry, palettes and the
// text in the centre disc.
import type { TranslateFn } from "../settings";

export const RADIAL_MORE_ID = "__more";
export const RADIAL_CANCEL_ID = "cancel";

// In px of the 320 x 320 box, centre (160, 160).
export const RING = {
  box: 320,
  centre: 160,
  inner: 62,
  outer: 150,
  label: 106,
  disc: 54,
  outerDisc: 159,
  thinRing: 153,
  corner: 10,
  gap: 13,
  icon: 22,
  lift: 4,
} as const;

const PER_PAGE = 6;
const UNPAGED_MAX = 7;

/** The action a slice stands for: what the ring needs of a file action. */
export interface RingAction {
  id: string;
  label: string;
  tone: "neutral" | "accent" | "danger";
  svg?: string;
  Icon?: React.ComponentType<{ size?: string | number; color?: string; strokeWidth?: number }>;
}

export interface RingPaging {
  pages: number;
  page: number;
  /** The slice ids of the page, with the paging slice when paged. */
  ids: string[];
}

/** The slices of one page; `page` is limited to the last page. */
export function pageSlices(actionIds: readonly string[], page: number): RingPaging {
  if (actionIds.length <= UNPAGED_MAX) return { pages: 1, page: 0, ids: [...actionIds] };
  const pages = Math.ceil(actionIds.length / PER_PAGE);
  const p = Math.min(Math.max(0, page), pages - 1);
  const ids = actionIds.slice(p * PER_PAGE, p * PER_PAGE + PER_PAGE);
  const n = ids.length + 1;
  const at = Math.max(1, Math.min(n - 1, Math.round(n * 0.43)));
  ids.splice(at, 0, RADIAL_MORE_ID);
  return { pages, page: p, ids };
}

export function nextPage(page: number, pages: number): number {
  return pages <= 1 ? 0 : (page + 1) % pages;
}

/** Degrees per slice: one or two actions still get a third of the ring. */
export function sliceSpan(count: number): number {
  return 360 / Math.max(count, 3);
}

// 0 degrees is straight up, growing clockwise.
function polar(angleDeg: number, r: number): [number, number] {
  const a = (angleDeg * Math.PI) / 180;
  return [RING.centre + r * Math.sin(a), RING.centre - r * Math.cos(a)];
}

const f = (v: number) => v.toFixed(2);

/**
 * The outline of slice `index` of `count`: the ring sector between the inner
 * and outer radius whose straight sides run `gap` px inside the edge rays,
 * its four corners rounded.
 */
export function radialSlicePath(index: number, count: number): string {
  const span = sliceSpan(count);
  const mid = index * span;
  const { inner, outer, gap, corner } = RING;
  // Where a line parallel to an edge ray, `gap` inside it, meets a circle.
  const side = (r: number) => (Math.asin(Math.min(1, gap / r)) * 180) / Math.PI;
  const cIn = (Math.asin(Math.min(1, corner / inner)) * 180) / Math.PI;
  const cOut = (Math.asin(Math.min(1, corner / outer)) * 180) / Math.PI;
  const a0 = mid - span / 2;
  const a1 = mid + span / 2;
  const o0 = a0 + side(outer), o1 = a1 - side(outer);
  const i0 = a0 + side(inner), i1 = a1 - side(inner);
  // Points along a side at a radius (the side is parallel to its edge ray).
  const onSide = (edge: number, sign: 1 | -1, r: number): [number, number] => {
    const [ex, ey] = polar(edge, r);
    const n = ((edge + 90 * sign) * Math.PI) / 180;
    return [ex + gap * Math.sin(n), ey - gap * Math.cos(n)];
  };
  const p = (pt: [number, number]) => `${f(pt[0])} ${f(pt[1])}`;
  const large = (a: number, b: number) => (b - a > 180 ? 1 : 0);
  const rOut = outer - corner, rIn = inner + corner;
  return [
    `M ${p(onSide(a0, 1, rIn))}`,
    `L ${p(onSide(a0, 1, rOut))}`,
    `Q ${p(polar(o0, outer))} ${p(polar(o0 + cOut, outer))}`,
    `A ${outer} ${outer} 0 ${large(o0 + cOut, o1 - cOut)} 1 ${p(polar(o1 - cOut, outer))}`,
    `Q ${p(polar(o1, outer))} ${p(onSide(a1, -1, rOut))}`,
    `L ${p(onSide(a1, -1, rIn))}`,
    `Q ${p(polar(i1, inner))} ${p(polar(i1 - cIn, inner))}`,
    `A ${inner} ${inner} 0 ${large(i0 + cIn, i1 - cIn)} 0 ${p(polar(i0 + cIn, inner))}`,
    `Q ${p(polar(i0, inner))} ${p(onSide(a0, 1, rIn))}`,
    "Z",
  ].join(" ");
}

/** The centre of a slice's label, and the outward unit vector of its middle. */
export function sliceLabelPoint(index: number, count: number): { x: number; y: number; dx: number; dy: number } {
  const mid = index * sliceSpan(count);
  const [x, y] = polar(mid, RING.label);
  const a = (mid * Math.PI) / 180;
  return { x, y, dx: Math.sin(a), dy: -Math.cos(a) };
}

type Stop = readonly [offset: number, colour: string, opacity: number];

export interface RadialPalette {
  fill: { accent: string; neutral: string; danger: string; armed: string };
  face: readonly [string, string];
  gloss: readonly Stop[];
  rim: readonly Stop[];
  ring: readonly Stop[];
  disc: readonly Stop[];
  thinRing: readonly [string, number];
  shadow: readonly [string, number];
  ink: string;
  dangerInk: string;
  subInk: string;
  spinner: string;
  ok: string;
  error: string;
  okText: string;
}

export const RADIAL_PALETTES: Record<"light" | "dark", RadialPalette> = {
  light: {
    fill: { accent: "#E6F1FF", neutral: "#EFEFF3", danger: "#FFE3E3", armed: "#FFC8C8" },
    face: ["#FFFFFF", "#ECECF1"],
    gloss: [[0, "#FFFFFF", 0.95], [0.45, "#FFFFFF", 0], [0.6, "#1C1C3C", 0], [1, "#1C1C3C", 0.12]],
    rim: [[0, "#FFFFFF", 1], [0.5, "#FFFFFF", 0.35], [1, "#000000", 0.16]],
    ring: [[0, "#FFFFFF", 0.95], [0.5, "#FFFFFF", 0.25], [1, "#FFFFFF", 0.7]],
    disc: [[0.55, "#FFFFFF", 0.16], [1, "#FFFFFF", 0.42]],
    thinRing: ["#FFFFFF", 0.25],
    shadow: ["#1A1A2E", 0.3],
    ink: "#1C1C1E",
    dangerInk: "#D92D20",
    subInk: "#737373",
    spinner: "#404040",
    ok: "#059669",
    error: "#DC2626",
    okText: "#1E8E3E",
  },
  dark: {
    fill: { accent: "#12304F", neutral: "#2A2A30", danger: "#3B1414", armed: "#6B1D1D" },
    face: ["#08080A", "#08080A"],
    gloss: [[0, "#FFFFFF", 0.07], [0.45, "#FFFFFF", 0], [1, "#000000", 0]],
    rim: [[0, "#FFFFFF", 0.3], [0.5, "#FFFFFF", 0.1], [1, "#FFFFFF", 0.05]],
    ring: [[0, "#FFFFFF", 0.4], [0.5, "#FFFFFF", 0.08], [1, "#FFFFFF", 0.28]],
    disc: [[0.55, "#000000", 0.3], [1, "#000000", 0.55]],
    thinRing: ["#FFFFFF", 0.1],
    shadow: ["#000000", 0.55],
    ink: "#F5F5F7",
    dangerInk: "#FF6A5F",
    subInk: "#A1A1AA",
    spinner: "#D4D4D8",
    ok: "#4ADE80",
    error: "#F87171",
    okText: "#4ADE80",
  },
};

export function radialPalette(theme: string | undefined): RadialPalette {
  return theme === "dark" ? RADIAL_PALETTES.dark : RADIAL_PALETTES.light;
}

/** A slice's fill: a colour, or null for the idle face gradient. */
export function sliceFill(
  palette: RadialPalette,
  id: string,
  tone: RingAction["tone"] | undefined,
  hovered: boolean,
  armed: boolean,
): string | null {
  if (armed) return palette.fill.armed;
  if (!hovered) return null;
  if (id === RADIAL_MORE_ID) return palette.fill.neutral;
  return tone === "danger" ? palette.fill.danger : tone === "accent" ? palette.fill.accent : palette.fill.neutral;
}

const CONVERT_PREFIXES = ["img_", "pdf_", "doc_", "vid_", "aud_"];
const NOT_CONVERSIONS = new Set(["img_shrink", "img_rmbg", "pdf_shrink"]);

export function isConversion(id: string): boolean {
  return CONVERT_PREFIXES.some((p) => id.startsWith(p)) && !NOT_CONVERSIONS.has(id);
}

export type Ink = "ink" | "danger" | "ok" | "sub";

export interface CentreText {
  /** What the cross-fade is keyed by. */
  key: string;
  title: string;
  ink: Ink;
  subtitle?: string;
  /** The subtitle is a hint shown above the title. */
  above?: boolean;
  dangerDisc?: boolean;
}

export interface CentreInput {
  hoverId: string | null;
  armedId: string | null;
  actions: readonly RingAction[];
  status: Readonly<Record<string, "running" | "done" | "error">>;
  message: string | null;
  summary: { title: string; subtitle: string };
  page: number;
  pages: number;
}

/** What the centre disc says, by priority. */
export function centreText(input: CentreInput, t: TranslateFn): CentreText {
  const { hoverId, armedId, actions, status, message, summary, page, pages } = input;
  const last = page === pages - 1;
  if (hoverId === RADIAL_CANCEL_ID && !armedId)
    return { key: "cancel", title: t("fileMenu.cancel"), ink: "danger", dangerDisc: true };
  if (hoverId === RADIAL_MORE_ID && !armedId)
    return {
      key: `more-${page}`,
      title: t(last ? "fileMenu.back" : "fileMenu.more"),
      ink: "ink",
      subtitle: t("fileMenu.page", { n: page + 1, total: pages }),
    };
  const focusId = armedId ?? hoverId;
  const action = focusId ? actions.find((a) => a.id === focusId) : undefined;
  if (action) {
    const title = action.label.trim();
    const ink: Ink = action.tone === "danger" ? "danger" : "ink";
    if (armedId) return { key: `armed-${action.id}`, title, ink, subtitle: t("fileMenu.confirm") };
    if (isConversion(action.id))
      return { key: `hover-${action.id}`, title, ink, subtitle: t("fileMenu.convertTo"), above: true };
    return { key: `hover-${action.id}`, title, ink };
  }
  if (message) {
    const states = Object.values(status);
    const ink: Ink = states.includes("error") ? "danger" : states.includes("done") ? "ok" : "ink";
    return { key: `msg-${message}`, title: message, ink };
  }
  const subtitle = pages > 1 ? `${summary.subtitle} · ${page + 1}/${pages}` : summary.subtitle;
  return { key: `sel-${summary.title}`, title: summary.title, ink: "ink", subtitle };
}

/** The centre label's size: large for short texts. */
export function centreFontSize(title: string): number {
  return [...title].length <= 9 ? 20 : 12;
}
