// Where rain and snow land: the tops of the view's letters and of the
// elements marked `data-rain-box`, in the canvas's unscaled pixels.

export interface Surface {
  x0: number;
  x1: number;
  top: number;
  base: number; // where a droplet running down the glyph ends
  hard: boolean;
}

const TALL = /[A-Z0-9bdfhijklt]/;
const LETTER = /[\p{L}\p{N}]/u;

export function landingSurfaces(root: HTMLElement): Surface[] {
  const box = root.getBoundingClientRect();
  const scale = root.offsetWidth > 0 ? box.width / root.offsetWidth : 1;
  const local = (x: number, y: number) => [(x - box.left) / scale, (y - box.top) / scale];
  const out: Surface[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    const s = node.textContent ?? "";
    if (!el || !/[\p{L}\p{N}]/u.test(s)) continue;
    const owner = el.getBoundingClientRect();
    const fontSize = parseFloat(getComputedStyle(el).fontSize) || 12;
    for (let i = 0; i < s.length; i++) {
      if (!LETTER.test(s[i])) continue;
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const r = range.getBoundingClientRect();
      if (r.width === 0 || r.left < owner.left - 1 || r.right > owner.right + 1 || r.top < owner.top - 1 || r.bottom > owner.bottom + 1)
        continue;
      const [x0, y0] = local(r.left, r.top);
      const [x1] = local(r.right, r.top);
      const h = r.height / scale;
      const base = y0 + 0.79 * h;
      out.push({ x0: x0 + 0.5, x1: x1 - 0.5, top: base - (TALL.test(s[i]) ? 0.72 : 0.52) * fontSize, base, hard: false });
    }
  }
  for (const el of root.querySelectorAll<HTMLElement>("[data-rain-box]")) {
    const r = el.getBoundingClientRect();
    const [x0, y0] = local(r.left, r.top);
    const w = r.width / scale;
    const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius) || 0;
    const inset = Math.min(0.6 * radius, w / 3);
    out.push({ x0: x0 + inset, x1: x0 + w - inset, top: y0, base: y0, hard: true });
  }
  return out;
}

/** The earliest surface whose top the path from y0 to y1 at x crosses. */
export function crossing(surfaces: readonly Surface[], x: number, y0: number, y1: number): Surface | null {
  let best: Surface | null = null;
  for (const s of surfaces) {
    if (x < s.x0 || x > s.x1 || y0 > s.top || y1 < s.top) continue;
    if (!best || s.top < best.top) best = s;
  }
  return best;
}
