// The player's source rules and the quick menu's card, in jsdom with the fake shell.
import { afterEach, describe, expect, it, vi } from "vitest";

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeShell } from "../bridge/fakeShell";
import { MediaPlayer } from "./MediaPlayer";
import { MenuMediaCard } from "./MenuMediaCard";
import { EMPTY_MEDIA_TRACK } from "./trackModel";

afterEach(cleanup);

const TRACK = { ...EMPTY_MEDIA_TRACK, title: "Clip", artist: "Chan", isPlaying: false, positionSecs: 50, durationSecs: 300, syncedAt: Date.now() };

describe("MediaPlayer with a video source", () => {
  it("closes the lyrics, offers ±10 s jumps that add up, and a disabled lyrics button", async () => {
    const shell = installFakeShell({ lenient: true });
    const onLyricsModeChange = vi.fn();
    const onSeek = vi.fn();
    const props = { track: TRACK, onTogglePlay: () => {}, onSeek, isExpanded: true, isMini: false, onLyricsModeChange };
    const { rerender } = render(<MediaPlayer {...props} lyricsMode />);
    await waitFor(() => expect(shell.subscriptions()).toContain("media-source-update"));
    act(() => void shell.emit("media-source-update", { kind: "video", app: "chrome.exe", site: "youtube" }));
    await waitFor(() => expect(onLyricsModeChange).toHaveBeenCalledWith(false));
    rerender(<MediaPlayer {...props} lyricsMode={false} />);
    const forward = await screen.findByRole("button", { name: "Maju 10 detik" });
    expect(screen.getByRole("button", { name: "Lirik tidak tersedia" })).toHaveProperty("disabled", true);
    fireEvent.click(forward);
    fireEvent.click(forward);
    fireEvent.click(forward);
    expect(onSeek.mock.calls.map(([s]) => Math.round(s))).toEqual([60, 70, 80]);
    await waitFor(() => expect(shell.callsOf("media_seek")).toHaveLength(3));
    // back to music for the other tests of this page
    act(() => void shell.emit("media-source-update", { kind: "music", app: "Spotify.exe", site: "" }));
    await screen.findByRole("button", { name: "Next track" });
  });
});

describe("MenuMediaCard", () => {
  it("without media shows the dictionary's text, with its controls dimmed and inert", () => {
    installFakeShell({ lenient: true });
    render(<MenuMediaCard track={EMPTY_MEDIA_TRACK} onTogglePlay={() => {}} onSeek={() => {}} />);
    expect(screen.getByText("Tidak ada media")).toBeTruthy();
    expect(screen.getByText("Putar lagu untuk mulai")).toBeTruthy();
    const controls = screen.getByRole("button", { name: "Putar" }).closest("div[style*='opacity']") as HTMLElement;
    expect(controls.style.opacity).toBe("0.4");
    expect(controls.style.pointerEvents).toBe("none");
    // the labels without a dictionary entry show their fallbacks
    expect(screen.getByRole("button", { name: "Berikutnya" })).toBeTruthy();
  });
});
