// Keeps the native side told of the window height the shape needs, the
// strip of the work area to reserve, and whether what lies behind the shape
// is to be blurred (while it is drawn in glass or frosted). Failures are
// logged; the next change retries by itself.
import { useEffect, useRef } from "react";
import { invoke } from "../bridge";
import { heightReserveOffset, reserveHeight, windowHeight, type Offsets } from "./geometry";
import { HeightReporter } from "./reporters";

export interface NativeReportInput {
  big: boolean;
  expandedHeight: number;
  top: number;
  compactOff: Offsets;
  miniOff: Offsets;
  blurBehind: boolean;
}

export function useNativeReports({ big, expandedHeight, top, compactOff, miniOff, blurBehind }: NativeReportInput): void {
  const u = heightReserveOffset(compactOff.h, miniOff.h);

  const heights = useRef<HeightReporter | null>(null);
  heights.current ??= new HeightReporter((height) => {
    invoke("tarnel_set_height", { height }).catch((err) => console.error("Gagal mengatur window tarnel:", err));
  });
  useEffect(() => {
    heights.current?.update(windowHeight(big, expandedHeight, top, u), big);
  }, [big, expandedHeight, top, u]);
  useEffect(() => () => heights.current?.cancel(), []);

  useEffect(() => {
    invoke("tarnel_set_reserve", { height: reserveHeight(top, compactOff.h, miniOff.h) }).catch((err) =>
      console.error("Gagal mengatur ruang atas layar:", err),
    );
  }, [top, compactOff.h, miniOff.h]);

  // The keyboard a view that takes typing asked for (tarnel_focus) is given
  // back once the frame folds away: a compositor that lends it only on
  // request would otherwise keep it from the windows below.
  const wasBig = useRef(big);
  useEffect(() => {
    if (wasBig.current && !big) invoke("tarnel_unfocus").catch(() => {});
    wasBig.current = big;
  }, [big]);

  // Sent on mount too: a reloaded page starts from its own look.
  useEffect(() => {
    invoke("tarnel_set_blur_behind", { on: blurBehind }).catch((err) =>
      console.error("Gagal mengatur blur di belakang tarnel:", err),
    );
  }, [blurBehind]);
}
