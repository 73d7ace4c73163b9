import { describe, expect, it } from "vitest";
import { cleanLyricsTitle, findActiveLine, lyricsKey, parseLrc, primaryArtist } from "./lrc";

describe("parseLrc", () => {
  it("reads the time tags and sorts the lines", () => {
    const lrc = "[ti:Song]\r\n[01:02:034]later\n[00:12.5] half  \nno tag here\n[1:02]minute\n[00:01.00][00:30.00]twice\n[00:40.123]";
    expect(parseLrc(lrc)).toEqual([
      { time: 1, text: "twice" },
      { time: 12.5, text: "half" },
      { time: 30, text: "twice" },
      { time: 40.123, text: "" },
      { time: 62, text: "minute" },
      { time: 62.034, text: "later" },
    ]);
  });
});

describe("search terms", () => {
  it.each([
    ["Yesterday (Remastered 2009)", "Yesterday"],
    ["Song [Live at Wembley]", "Song"],
    ["Track (feat. Someone) (Radio Edit)", "Track"],
    ["Tune - 2011 Remaster", "Tune"],
    ["Hey - You - Single Version", "Hey - You"],
    ["Love (Part 2)", "Love (Part 2)"],
    ["Up - Down", "Up - Down"],
  ])("title %s", (title, want) => {
    expect(cleanLyricsTitle(title)).toBe(want);
  });

  it.each([
    ["Alpha, Beta & Gamma", "Alpha"],
    ["Alpha feat. Beta", "Alpha"],
    ["Alpha Feat Beta", "Alpha"],
    ["Alpha x Beta", "Alpha"],
    ["Alpha • Beta", "Alpha"],
    ["Xavier", "Xavier"],
  ])("artist %s", (artist, want) => {
    expect(primaryArtist(artist)).toBe(want);
  });

  it("keys a track by trimmed, lower-cased title and artist; none without a title", () => {
    expect(lyricsKey({ title: " Song ", artist: "Band " })).toBe("song::band");
    expect(lyricsKey({ title: "  ", artist: "Band" })).toBe("");
  });
});

describe("findActiveLine", () => {
  const lines = [10, 13.5, 17, 21].map((time) => ({ time, text: "" }));
  it.each([
    [0, -1],
    [9.75, 0],
    [9.74, -1],
    [13.3, 1],
    [20.9, 3],
    [500, 3],
  ])("at %s s -> %s", (pos, want) => {
    expect(findActiveLine(lines, pos)).toBe(want);
  });
});
