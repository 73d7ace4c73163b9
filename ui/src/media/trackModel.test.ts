import { describe, expect, it } from "vitest";
import { seekDisplay } from "./seekDisplay";
import { applyStatus, artFetchStep, newTrackModel, positionAt, seekLocal, toggleLocal, type TrackModel } from "./trackModel";

const T0 = 1_000_000;
const song = (over: Record<string, unknown> = {}) => ({
  title: "Song",
  artist: "Band",
  is_playing: true,
  album_art: "",
  position_secs: 10,
  duration_secs: 200,
  ...over,
});

// A model that has seen one report of the song at T0.
function synced(over: Record<string, unknown> = {}): TrackModel {
  return applyStatus(newTrackModel(T0), song(over), T0).model;
}

describe("applyStatus", () => {
  // local position at T0 + 400 ms while playing: 10.4
  it.each([
    ["in step: local", 10.4, 10.4],
    ["1 s ahead: blends 0.3 of the drift", 11.4, 10.4 + 0.3],
    ["2 s ahead: jumps", 12.4, 12.4],
    ["2 s behind: jumps", 8.4, 8.4],
    ["unchanged report: local", 10, 10.4],
  ])("%s", (_, reported, want) => {
    const r = applyStatus(synced(), song({ position_secs: reported }), T0 + 400);
    expect(r.model.track.positionSecs).toBeCloseTo(want, 6);
  });

  it("keeps a fresh seek against a stale report for 2.5 s, then follows reports again", () => {
    const m = seekLocal(synced(), 100, T0 + 100);
    const held = applyStatus(m, song({ position_secs: 10.5 }), T0 + 500);
    expect(held.model.track.positionSecs).toBeCloseTo(100.4, 6);
    const later = applyStatus(held.model, song({ position_secs: 20 }), T0 + 2700);
    expect(later.model.track.positionSecs).toBe(20);
  });

  it("keeps the page's own play toggle for 0.9 s on the same track", () => {
    const m = toggleLocal(synced(), T0 + 100);
    expect(m.track.isPlaying).toBe(false);
    expect(applyStatus(m, song(), T0 + 500).model.track.isPlaying).toBe(false);
    expect(applyStatus(m, song(), T0 + 1100).model.track.isPlaying).toBe(true);
    // a new track is not held
    expect(applyStatus(m, song({ title: "Other" }), T0 + 500).model.track.isPlaying).toBe(true);
  });

  it("starts a new track at its reported position, 0 without one, and drops the old art", () => {
    const m = synced({ album_art: "data:image/png;base64,AAAA" });
    expect(m.track.albumArt).toBe("data:image/png;base64,AAAA");
    const next = applyStatus(m, song({ title: "Next", position_secs: 3, album_art: "" }), T0 + 400);
    expect(next.changed).toBe(true);
    expect(next.model.track).toMatchObject({ title: "Next", positionSecs: 3, albumArt: "" });
    const none = applyStatus(m, song({ title: "Next", position_secs: null }), T0 + 400);
    expect(none.model.track.positionSecs).toBe(0);
  });

  it.each([
    ["no media", 0, { title: "", artist: "", is_playing: false, position_secs: 3, duration_secs: 0 }],
    ["another track without a length", 0, { title: "Stream", position_secs: 3, duration_secs: 0 }],
    ["the same track, its length gone", 80, { position_secs: 160, duration_secs: 0 }],
  ])("after a track at 80 %%, %s shows a bar at %s %%", (_, fill, report) => {
    const m = synced({ position_secs: 160 });
    expect(m.track.progress).toBe(80);
    const next = applyStatus(m, song(report), T0 + 400).model.track;
    expect(seekDisplay(next.positionSecs, next.durationSecs, next.progress).fill).toBe(fill);
  });

  it("keeps the art of the same track when a report carries none", () => {
    const m = synced({ album_art: "data:a" });
    expect(applyStatus(m, song({ album_art: "" }), T0 + 400).model.track.albumArt).toBe("data:a");
  });

  it("empties title and artist for the no-media report", () => {
    const r = applyStatus(synced(), { title: "Tidak ada media", artist: "Unknown Artist", is_playing: false }, T0 + 400);
    expect(r.hasMedia).toBe(false);
    expect(r.model.track).toMatchObject({ title: "", artist: "" });
  });

  it("names a missing artist, clamps to the duration and never goes below 0", () => {
    expect(synced({ artist: "" }).track.artist).toBe("Unknown Artist");
    expect(applyStatus(synced(), song({ position_secs: 500 }), T0 + 400).model.track.positionSecs).toBe(200);
    expect(synced({ position_secs: -4 }).track.positionSecs).toBe(0);
    expect(synced({ position_secs: 50 }).track.progress).toBe(25);
  });

  it("keeps the same track object while a paused track reports the same", () => {
    const paused = synced({ is_playing: false });
    const again = applyStatus(paused, song({ is_playing: false }), T0 + 400).model;
    expect(again.track).toBe(paused.track);
    expect(applyStatus(again, song({ is_playing: false, position_secs: 20 }), T0 + 800).model.track).not.toBe(paused.track);
  });
});

describe("positionAt", () => {
  it("runs on from the sync while playing, stands still when paused, stops at the end", () => {
    const t = { ...synced().track };
    expect(positionAt(t, T0 + 1500)).toBeCloseTo(11.5, 6);
    expect(positionAt({ ...t, isPlaying: false }, T0 + 1500)).toBe(10);
    expect(positionAt(t, T0 + 10_000_000)).toBe(200);
  });
});

describe("artFetchStep", () => {
  it("asks at most 6 times per track, 1 s apart, and starts over for a new track", () => {
    let f = { key: "", tries: 0, at: -Infinity };
    const asks: number[] = [];
    for (let t = 0; t < 10_000; t += 500) {
      const s = artFetchStep(f, "a", t);
      f = s.next;
      if (s.ask) asks.push(t);
    }
    expect(asks).toEqual([0, 1000, 2000, 3000, 4000, 5000]);
    expect(artFetchStep(f, "b", 10_000).ask).toBe(true);
  });
});
