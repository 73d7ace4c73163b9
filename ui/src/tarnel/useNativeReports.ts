// Keeps the native side told of the window height the shape needs and the
// strip of the work area to reserve. Failures are logged; the next change
// retries by itself.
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
}

export function useNativeReports({ big, expandedHeight, top, compactOff, miniOff }: NativeReportInput): void {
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
}
