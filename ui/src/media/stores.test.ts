import { describe, expect, it } from "vitest";
import { artistLink } from "./artistLink";
import { formatClock } from "./format";
import { DEFAULT_MEDIA_SOURCE, nextMediaSource, siteOfMedia } from "./mediaSource";
import { EMPTY_SECONDARY_MEMO, secondaryStep } from "./secondaryMedia";
import { jumpTarget, seekDisplay } from "./seekDisplay";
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
