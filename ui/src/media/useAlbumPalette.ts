// The palette of the current album art, sampled on a small canvas.
import { useEffect, useState } from "react";
import { DEFAULT_PALETTE, SAMPLE_SIZE, paletteFromPixels } from "./palette";

export function useAlbumPalette(url: string): readonly string[] {
  const [palette, setPalette] = useState<readonly string[]>(DEFAULT_PALETTE);
  useEffect(() => {
    if (!url) {
      setPalette(DEFAULT_PALETTE);
      return;
    }
    let current = true;
    const img = new Image();
    if (!url.startsWith("data:")) img.crossOrigin = "anonymous";
    img.onload = () => {
      if (!current) return;
      try {
        const canvas = document.createElement("canvas");
        canvas.width = SAMPLE_SIZE;
        canvas.height = SAMPLE_SIZE;
        const ctx = canvas.getContext("2d", { willReadFrequently: true });
        if (!ctx) return;
        ctx.drawImage(img, 0, 0, SAMPLE_SIZE, SAMPLE_SIZE);
        const colors = paletteFromPixels(ctx.getImageData(0, 0, SAMPLE_SIZE, SAMPLE_SIZE).data);
        if (colors.length) setPalette(colors); // an empty result keeps the previous palette
      } catch (err) {
        console.debug("Album palette unavailable:", err);
      }
    };
    img.onerror = () => current && setPalette(DEFAULT_PALETTE);
    img.src = url;
    return () => {
      current = false;
    };
  }, [url]);
  return url ? palette : DEFAULT_PALETTE;
}
