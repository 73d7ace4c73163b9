// Small number helpers of the media views.

// Whole seconds as m:ss, or h:mm:ss from one hour on; negative or missing as 0.
export function formatClock(secs: number | null | undefined): string {
  const total = Math.max(0, Math.floor(Number.isFinite(secs) ? (secs as number) : 0));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

// A non-finite value gives min.
export function clampNumber(value: number, min: number, max: number): number {
  if (!Number.isFinite(value)) return min;
  return Math.min(max, Math.max(min, value));
}
