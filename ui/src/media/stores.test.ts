import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { installFakeShell } from "../bridge/fakeShell";
import { resetPlayback } from "./playback";
import { usePlaybackPosition } from "./usePlaybackPosition";
import { useTrackModel } from "./useTrackModel";
import { artistLink } from "./artistLink";
import { formatClock } from "./format";
import { DEFAULT_MEDIA_SOURCE, nextMediaSource, siteOfMedia } from "./mediaSource";
import { EMPTY_SECONDARY_MEMO, secondaryStep } from "./secondaryMedia";
import { fillPosition, jumpTarget, nextSeekPaintMs, seekDisplay } from "./seekDisplay";
import { setSkipDirection, skipDirection } from "./skipDirection";

describe("media source store", () => {
  it.each([
    [{ kind: "video", app: "Chrome", site: "youtube" }, { kind: "video", site: "youtube" }],
    [{ kind: "video", app: "4DF9E0F8.Netflix_mcm4njqhnhss8!Netflix.App", site: "" }, { kind: "video", site: "netflix" }],
    [{ kind: "music", app: "Spotify.exe", site: "" }, DEFAULT_MEDIA_SOURCE],
  ])("%j -> %j", (payload, want) => {
    expect(nextMediaSource(DEFAULT_MEDIA_SOURCE, payload)).toEqual(want);
  });

  it("ignores a report without an app and keeps the same object when nothing changed", () => {
    const video = nextMediaSource(DEFAULT_MEDIA_SOURCE, { kind: "video", app: "x", site: "youtube" });
    expect(nextMediaSource(video, { kind: "music", app: "", site: "" })).toBe(video);
    expect(nextMediaSource(video, { kind: "video", app: "y", site: "youtube" })).toBe(video);
    expect(siteOfMedia({ site: "", app: "NETFLIX" })).toBe("netflix");
  });
});

describe("secondary session memo", () => {
  const b = { app: "chrome", title: "Clip", artist: "Chan", isPlaying: true, albumArt: "", site: "youtube" };
  it("keeps art that came once, forgets it for another session, and returns the same object when nothing changed", () => {
    const first = secondaryStep(EMPTY_SECONDARY_MEMO, { ...b, albumArt: "data:x" });
    const again = secondaryStep(first, b);
    expect(again.value).toBe(first.value);
    expect(again.value!.albumArt).toBe("data:x");
    expect(secondaryStep(again, b)).toBe(again);
    const other = secondaryStep(again, { ...b, title: "Other" });
    expect(other.value!.albumArt).toBe("");
    expect(secondaryStep(other, null).value).toBeNull();
  });
});

describe("skip direction", () => {
  it("is remembered for 2.5 s, then forward", () => {
    setSkipDirection(-1, 1000);
    expect(skipDirection(3400)).toBe(-1);
    expect(skipDirection(3500)).toBe(1);
  });
});

describe("seek bar texts and jumps", () => {
  it.each([
    [0, 0, 0, "0:00", "--:--", 0],
    [65, 200, 0, "1:05", "-2:15", 32.5],
    [3725, 4000, 0, "1:02:05", "-4:35", 93.125],
    [10, 0, 42, "0:10", "--:--", 42],
    [250, 200, 0, "4:10", "-0:00", 100],
  ])("%s of %s s", (pos, dur, progress, elapsed, remaining, fill) => {
    expect(seekDisplay(pos, dur, progress)).toEqual({ elapsed, remaining, fill });
  });

  // position, duration, bar width -> wait before the next paint of a playing bar
  it.each([
    [10.25, 200, 250, 401], // the fill moves half a pixel in 400 ms, before a time turns over
    [10.25, 600, 250, 751], // the times turn over at 11 first
    [10.25, 200.5, 0, 251], // the remaining time turns over at 10.5
    [10.25, 30, 250, 61], // a short track: half a pixel of fill every 60 ms
    [10.9999, 0, 250, 16], // unknown duration: the next second, at least a frame away
    [200, 200, 250, 1000], // at the end nothing moves
  ])("at %s of %s s on %s px", (pos, dur, width, want) => {
    expect(nextSeekPaintMs(pos, dur, width)).toBe(want);
  });

  // position, duration, bar width -> the position the fill is drawn at
  it.each([
    [10.75, 600, 250, 10], // half a pixel takes 1.2 s: the fill moves with the elapsed time
    [10.75, 500, 250, 10], // exactly a second
    [10.75, 200, 250, 10.75], // 0.4 s: the fill moves on its own
    [10.75, 0, 250, 10.75], // unknown duration
    [10.75, 600, 0, 10.75], // no width read
  ])("fill at %s of %s s on %s px", (pos, dur, width, want) => {
    expect(fillPosition(pos, dur, width)).toBe(want);
  });

  it("adds quick jumps up and clamps them", () => {
    let last = null;
    const targets: number[] = [];
    for (const at of [0, 500, 1000]) {
      const t = jumpTarget(last, 50, 10, 200, at);
      last = { at, target: t };
      targets.push(t);
    }
    expect(targets).toEqual([60, 70, 80]);
    expect(jumpTarget(last, 50, 10, 200, 1900)).toBe(60);
    expect(jumpTarget(null, 195, 10, 200, 0)).toBe(200);
    expect(formatClock(-3)).toBe("0:00");
  });
});

describe("artist links", () => {
  it.each([
    ["youtube", "Some Band - Topic", "https://www.youtube.com/results?search_query=Some%20Band&sp=EgIQAg%3D%3D"],
    ["youtube", "Unknown Artist", null],
    ["", "A & B", "spotify:search:A%20%26%20B"],
  ] as const)("%s %s", (site, artist, want) => {
    expect(artistLink(site, artist)).toBe(want);
  });
});

describe("position store", () => {
  afterEach(() => {
    cleanup();
    resetPlayback();
    vi.useRealTimers();
  });

  it("moves the position on reports without re-rendering, and re-renders for what else shows", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_000_000);
    const shell = installFakeShell({ lenient: true });
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      const model = useTrackModel();
      return { model, position: usePlaybackPosition(model.track) };
    });
    const report = async (p: Record<string, unknown>) => {
      await act(async () => {
        shell.emit("spotify-status-update", { title: "Song", artist: "A", is_playing: true, album_art: "data:x", duration_secs: 200, ...p });
        await shell.idle(); // events come on a later task
      });
    };
    await waitFor(() => expect(shell.subscriptions()).toContain("spotify-status-update"));
    await report({ position_secs: 10 });
    const shown = result.current.model.track;
    const before = renders;
    // playing on: reports that move only the position (a jump among them) render nothing
    for (const [at, pos] of [[400, 10.4], [800, 10.8], [1200, 60]]) {
      vi.setSystemTime(1_000_000 + at);
      await report({ position_secs: pos });
    }
    expect(renders).toBe(before);
    expect(result.current.model.track).toBe(shown);
    vi.setSystemTime(1_001_700);
    expect(result.current.position.getPosition()).toBeCloseTo(60.5, 6);
    // a local seek moves it at once, still without a render
    act(() => result.current.model.onSeek(100));
    expect(result.current.position.getPosition()).toBe(100);
    expect(renders).toBe(before);
    // the play state does re-render
    await report({ position_secs: 100, is_playing: false });
    expect(renders).toBeGreaterThan(before);
    expect(result.current.model.track.isPlaying).toBe(false);
    expect(result.current.position.getPosition()).toBe(100);
  });
});
