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
