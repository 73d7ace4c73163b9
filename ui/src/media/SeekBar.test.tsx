import { afterEach, expect, it } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { resetPlayback, setPlayback } from "./playback";
import { SeekBar } from "./SeekBar";
import { EMPTY_MEDIA_TRACK, type MediaTrack } from "./trackModel";
import { usePlaybackPosition } from "./usePlaybackPosition";

afterEach(() => {
  cleanup();
  resetPlayback();
});

function Bar({ track }: { track: MediaTrack }) {
  const { getPosition } = usePlaybackPosition(track);
  return <SeekBar track={track} getPosition={getPosition} onSeek={() => {}} layout="row" barHeight={6} dragHeight={10} timeSize={11} />;
}

it("shows a paused track's new position from the store without a new track from the frame, and ignores another track's", () => {
  const shown = { ...EMPTY_MEDIA_TRACK, title: "Song", artist: "A", positionSecs: 10, durationSecs: 200, progress: 5, syncedAt: 1000 };
  const view = render(<Bar track={shown} />);
  const texts = () => [...view.container.querySelectorAll("span")].map((s) => s.textContent);
  expect(texts()).toEqual(["0:10", "-3:10"]);
  act(() => setPlayback({ ...shown, title: "Other", positionSecs: 30, syncedAt: 1500 }));
  expect(texts()).toEqual(["0:10", "-3:10"]);
  act(() => setPlayback({ ...shown, positionSecs: 75, progress: 37.5, syncedAt: 2000 }));
  expect(texts()).toEqual(["1:15", "-2:05"]);
});

it("moves the fill only when it moves on screen: by half a pixel of the bar, not with every report", async () => {
  // a bar of 200 px over 200 s: half a pixel is half a second
  Object.defineProperty(HTMLElement.prototype, "clientWidth", {
    configurable: true,
    get(this: HTMLElement) {
      return this.getAttribute("role") === "slider" ? 200 : 0;
    },
  });
  try {
    const shown = { ...EMPTY_MEDIA_TRACK, title: "Song", artist: "A", positionSecs: 10, durationSecs: 200, progress: 5, syncedAt: 1000 };
    const view = render(<Bar track={shown} />);
    const fill = view.container.querySelector<HTMLElement>("[role=slider] > div > div")!;
    expect(fill.style.width).toBe("5%");
    const writes: string[] = [];
    new MutationObserver((records) => records.forEach(() => writes.push(fill.style.width))).observe(fill, { attributes: true });
    const report = (positionSecs: number, syncedAt: number) => act(() => setPlayback({ ...shown, positionSecs, syncedAt }));
    report(10.1, 1100);
    report(10.2, 1200);
    report(10.3, 1300); // 10.3 px: 10.5 on screen
    report(10.4, 1400);
    await Promise.resolve();
    expect(writes).toEqual(["5.25%"]);
  } finally {
    delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
  }
});
