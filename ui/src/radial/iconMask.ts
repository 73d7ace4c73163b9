// Icon recolouring: an action's single-colour SVG becomes a PNG alpha mask,
// so the slice's ink shows through it. Two-tone icons keep their light inner
// detail as holes.
import { useEffect, useState } from "react";

export const MASK_SIZE = 96;

/** Fixes an SVG text up for drawing at 96 x 96 in black; other text is left alone. */
export function normalizeIconSvg(text: string): string {
  if (!/<svg[\s>]/i.test(text)) return text;
  const doc = new DOMParser().parseFromString(text, "image/svg+xml");
  const svg = doc.documentElement;
  if (svg.nodeName.toLowerCase() !== "svg" || doc.getElementsByTagName("parsererror").length > 0) return text;
  if (!svg.getAttribute("viewBox")) {
    const w = parseFloat(svg.getAttribute("width") ?? "");
    const h = parseFloat(svg.getAttribute("height") ?? "");
    if (w > 0 && h > 0) svg.setAttribute("viewBox", `0 0 ${w} ${h}`);
  }
  if (!svg.getAttribute("xmlns")) svg.setAttribute("xmlns", "http://www.w3.org/2000/svg");
  svg.setAttribute("width", String(MASK_SIZE));
  svg.setAttribute("height", String(MASK_SIZE));
  svg.setAttribute("preserveAspectRatio", "xMidYMid meet");
  return new XMLSerializer().serializeToString(doc).replace(/currentColor/gi, "#000000");
}

const luminance = (r: number, g: number, b: number) => (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;

/** Turns RGBA pixels into the mask in place: RGB 0, alpha from coverage (and darkness for two-tone icons). */
export function maskPixels(data: Uint8ClampedArray): void {
  const count = data.length / 4;
  let dark = 0;
  let light = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] < 204) continue;
    const l = luminance(data[i], data[i + 1], data[i + 2]);
    if (l < 0.4) dark++;
    else if (l > 0.6) light++;
  }
  const twoTone = dark > count * 0.02 && light > count * 0.02;
  for (let i = 0; i < data.length; i += 4) {
    const a = data[i + 3] / 255;
    const keep = twoTone ? 1 - luminance(data[i], data[i + 1], data[i + 2]) : 1;
    data[i] = data[i + 1] = data[i + 2] = 0;
    data[i + 3] = Math.round(255 * a * keep);
  }
}

function decode(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`cannot decode ${src.slice(0, 60)}`));
    img.src = src;
  });
}

/** The icon at `url` as a PNG data URL mask. */
export async function iconToMask(url: string): Promise<string> {
  let img: HTMLImageElement;
  try {
    const text = await (await fetch(url)).text();
    img = await decode(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(normalizeIconSvg(text))}`);
  } catch {
    img = await decode(url);
  }
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = MASK_SIZE;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2d canvas");
  ctx.drawImage(img, 0, 0, MASK_SIZE, MASK_SIZE);
  const pixels = ctx.getImageData(0, 0, MASK_SIZE, MASK_SIZE);
  maskPixels(pixels.data);
  ctx.putImageData(pixels, 0, 0);
  return canvas.toDataURL("image/png");
}

const cache = new Map<string, Promise<string>>();

/** The mask for an icon URL, cached per URL; the URL itself when it cannot be made. */
export function useIconMask(url: string | undefined): string | undefined {
  const [mask, setMask] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!url) return;
    let live = true;
    let job = cache.get(url);
    if (!job) {
      job = iconToMask(url).catch((err) => {
        console.error("Gagal membaca ikon SVG:", err);
        return url;
      });
      cache.set(url, job);
    }
    void job.then((m) => live && setMask(m));
    return () => {
      live = false;
    };
  }, [url]);
  return url ? mask : undefined;
}
