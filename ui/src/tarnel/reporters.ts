// What the frame tells the native side, with the timing rules that keep the
// window from shrinking under a shape that is still collapsing and the
// native side from hearing the same rectangles twice.
import type { Rect } from "./geometry";

// A shrinking window waits until the collapse animation has settled.
export const SHRINK_DELAY_MS = 1045;

export class HeightReporter {
  private lastSent = 0;
  private wasBig = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly send: (height: number) => void) {}

  // Called whenever the height or the big state is re-evaluated.
  update(height: number, big: boolean): void {
    this.cancel();
    const justCollapsed = this.wasBig && !big;
    this.wasBig = big;
    if (justCollapsed || height < this.lastSent) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.fire(height);
      }, SHRINK_DELAY_MS);
    } else {
      this.fire(height);
    }
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  get lastHeightSent(): number {
    return this.lastSent;
  }

  private fire(height: number): void {
    this.lastSent = height;
    this.send(height);
  }
}

export class RectReporter {
  private lastText = "";

  constructor(private readonly send: (rects: Rect[]) => void) {}

  // Sends only when the rounded rectangles differ from the last ones sent.
  report(rects: Rect[]): boolean {
    const text = JSON.stringify(rects);
    if (text === this.lastText) return false;
    this.lastText = text;
    this.send(rects);
    return true;
  }
}
