import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { installFakeShell } from "../bridge/fakeShell";
import { lineLook, withAlpha } from "./lyrics/LyricsPanel";
import { EMPTY_LYRICS, displayedState, needsTranslation } from "./lyrics/state";
import { neededTickerWidth, tickerText } from "./LyricTicker";
import { MusicVolumeHud } from "./MusicVolumeHud";
import { EMPTY_MEDIA_TRACK } from "./trackModel";
import { useMusicVolume, volumeDelta } from "./useMusicVolume";

afterEach(cleanup);

const lines = (n: number) => Array.from({ length: n }, (_, i) => ({ time: i, text: `l${i}` }));

describe("lyrics display", () => {
  it.each([
    [-1, 0, { scale: 0.8, opacity: 0.6, blur: 0 }],
    [-1, 3, { scale: 0.8, opacity: 0.3, blur: 0 }],
    [4, 4, { scale: 1, opacity: 1, blur: 0 }],
    [4, 5, { scale: 0.8, opacity: 0.4, blur: 1.1 }],
    [4, 8, { scale: 0.8, opacity: 0.16, blur: 2.9 }],
    [4, 11, { scale: 0.8, opacity: 0.16, blur: 0 }],
  ])("active %s, line %s", (active, i, want) => {
    const got = lineLook(i, active);
    expect(got.scale).toBe(want.scale);
    expect(got.opacity).toBeCloseTo(want.opacity, 6);
    expect(got.blur).toBeCloseTo(want.blur, 6);
  });

  it("counts a translation with more than ceil(30 %) empty lines as missing, and fills the empty ones for display", () => {
    const ready = { ...EMPTY_LYRICS, status: "ready" as const, lines: lines(10) };
    const three = [...Array(7).fill("t"), "", "", ""];
    expect(needsTranslation({ ...ready, translated: three })).toBe(false);
    expect(needsTranslation({ ...ready, translated: [...three.slice(0, 6), "", "", "", ""] })).toBe(true);
    expect(needsTranslation({ ...ready, translated: null })).toBe(true);
    expect(displayedState({ ...ready, translated: three }).translated!.slice(6)).toEqual(["t", "l7", "l8", "l9"]);
  });

  it("applies the alpha byte to hex and rgb colours", () => {
    expect(withAlpha("#112233", "30")).toBe("#11223330");
    expect(withAlpha("rgb(10, 20, 30)", "22")).toBe("rgba(10, 20, 30, 0.133)");
  });

  it("shows the line, the loading text or the title in the ticker, and asks for width", () => {
    const track = { ...EMPTY_MEDIA_TRACK, title: "Song" };
    const ready = { ...EMPTY_LYRICS, status: "ready" as const, lines: [{ time: 0, text: "" }, { time: 1, text: "hey" }] };
    expect(tickerText(track, ready, 1)).toBe("hey");
    expect(tickerText(track, ready, 0)).toBe("♪");
    expect(tickerText(track, ready, -1)).toBe("♪");
    expect(tickerText(track, { ...EMPTY_LYRICS, status: "loading" }, -1)).toBe("Memuat lirik…");
    expect(tickerText(track, EMPTY_LYRICS, -1)).toBe("Song");
    expect(neededTickerWidth(250.2, true)).toBe(367);
    expect(neededTickerWidth(250.2, false)).toBe(300);
    expect(neededTickerWidth(0, true)).toBe(0);
  });
});

describe("music volume", () => {
  it("sends nothing for a change below 0.0001", () => {
    expect(volumeDelta(50, 0.50004)).toBeNull();
    expect(volumeDelta(150, 0.9)).toEqual({ target: 1, delta: expect.closeTo(0.1, 6) });
  });

  it("sends one step per change without waiting, and ignores answers while another step is in flight", async () => {
    const shell = installFakeShell({ lenient: true, replies: { volume_get: 0.4 } });
    const answers: ((v: number) => void)[] = [];
    shell.handle("volume_step", () => new Promise<number>((r) => answers.push(r)));
    const { result } = renderHook(() => useMusicVolume(true));
    await waitFor(() => expect(result.current.volumeStatus.level).toBe(40));
    act(() => result.current.setVolumeLevel(50));
    act(() => result.current.setVolumeLevel(60));
    const deltas = shell.callsOf("volume_step").map((a) => a.delta as number);
    expect(deltas).toHaveLength(2);
    expect(deltas[0]).toBeCloseTo(0.1, 6);
    expect(deltas[1]).toBeCloseTo(0.1, 6);
    expect(result.current.volumeStatus.level).toBe(60);
    await waitFor(() => expect(answers).toHaveLength(2));
    act(() => answers[0](0.5)); // the first answer, while the second step is in flight: ignored
    await new Promise((r) => setTimeout(r, 20));
    expect(result.current.volumeStatus.level).toBe(60);
    act(() => answers[1](0.61)); // the last one is the device's word
    await waitFor(() => expect(result.current.volumeStatus.level).toBe(61));
  });

  // The device keeps its own volume; steps add to it as the real one does.
  function device(start: number) {
    const shell = installFakeShell({ lenient: true });
    const d = { volume: start };
    shell.handle("volume_get", () => d.volume);
    shell.handle("volume_step", (a) => (d.volume = Math.min(1, Math.max(0, d.volume + (a.delta as number)))));
    return { shell, d };
  }
  function Notice() {
    const v = useMusicVolume(true);
    if (!v.volumeHudOpen) return <button onClick={v.openVolumeHud}>open</button>;
    return <MusicVolumeHud level={v.volumeStatus.level} onChange={v.setVolumeLevel} onChangeStart={v.beginVolumeChange} onClose={v.closeVolumeHud} />;
  }

  it("follows a change made elsewhere while open, and a click steps from the device's volume", async () => {
    const { shell, d } = device(0.3);
    render(<Notice />);
    fireEvent.click(screen.getByText("open"));
    const slider = screen.getByRole("slider", { name: "Volume" }) as HTMLInputElement;
    await waitFor(() => expect(slider.value).toBe("30"));
    d.volume = 0.7; // the volume keys
    await waitFor(() => expect(slider.value).toBe("70"), { timeout: 5000 });
    d.volume = 0.9; // and again, just before the click
    fireEvent.pointerDown(slider);
    fireEvent.change(slider, { target: { value: "60" } });
    await waitFor(() => expect(d.volume).toBeCloseTo(0.6, 6));
    expect(shell.callsOf("volume_step")).toEqual([{ delta: expect.closeTo(-0.3, 6) }]);
    await waitFor(() => expect(slider.value).toBe("60"));
  });
});
