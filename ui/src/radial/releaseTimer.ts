// What the radial page does with the watcher's `radial-release`: a release
// outside the ring clears the menu at once; one inside gives the OS drop
// 500 ms to arrive and clears only when none did.
export const RELEASE_GRACE_MS = 500;

export class ReleaseTimer {
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** `dropped` is read when the grace ends. */
  release(inside: boolean, dropped: () => boolean, clear: () => void): void {
    this.cancel();
    if (!inside) {
      clear();
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      if (!dropped()) clear();
    }, RELEASE_GRACE_MS);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
