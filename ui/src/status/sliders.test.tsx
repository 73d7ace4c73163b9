import { act, cleanup, fireEvent, render, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { resetBrightnessForTest, useDisplayBrightness } from "./useDisplayBrightness";
import { VerticalSlider } from "./VerticalSlider";

let shell: FakeShell;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "performance"] });
  shell = installFakeShell({ label: "main", lenient: true });
  resetBrightnessForTest();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function slider(value = 40) {
  const onChange = vi.fn();
  const onCommit = vi.fn();
  const r = render(<VerticalSlider value={value} label="Volume" icon={null} accent="" onChange={onChange} onCommit={onCommit} />);
  const el = r.getByRole("slider");
  // A 200 px slider whose top is at y = 100.
  el.getBoundingClientRect = () => ({ top: 100, bottom: 300, height: 200, left: 0, right: 46, width: 46, x: 0, y: 100, toJSON() {} });
  return { el, onChange, onCommit };
}
const pointer = (el: Element, type: string, y: number) =>
  fireEvent[type as "pointerDown"](el, { clientY: y, button: 0, pointerId: 1 });

describe("VerticalSlider", () => {
  it("a tap at the top quarter sets 75 through both callbacks", () => {
    const { el, onChange, onCommit } = slider();
    pointer(el, "pointerDown", 150);
    pointer(el, "pointerUp", 150);
    expect(onChange).toHaveBeenCalledWith(75);
    expect(onCommit).toHaveBeenCalledWith(75);
    expect(el.getAttribute("aria-valuenow")).toBe("75");
  });

  it("a 3 px move does nothing; past the threshold the value follows from where it is", async () => {
    const { el, onChange, onCommit } = slider(40);
    pointer(el, "pointerDown", 200);
    pointer(el, "pointerMove", 197);
    expect(onChange).not.toHaveBeenCalled();
    pointer(el, "pointerMove", 190); // the drag starts here: no jump
    expect(onChange).not.toHaveBeenCalled();
    pointer(el, "pointerMove", 170); // 20 px up on 200 px: +10
    expect(onChange).toHaveBeenLastCalledWith(50);
    pointer(el, "pointerMove", 160); // within 60 ms: not sent
    expect(onChange).toHaveBeenCalledTimes(1);
    await advance(60);
    pointer(el, "pointerMove", 150);
    expect(onChange).toHaveBeenLastCalledWith(60);
    pointer(el, "pointerUp", 150);
    expect(onCommit).toHaveBeenCalledWith(60);
  });

  it("keys step by 5 and commit only", () => {
    const { el, onChange, onCommit } = slider(98);
    fireEvent.keyDown(el, { key: "ArrowUp" });
    expect(onCommit).toHaveBeenLastCalledWith(100);
    fireEvent.keyDown(el, { key: "ArrowLeft" });
    expect(onCommit).toHaveBeenLastCalledWith(95);
    fireEvent.keyDown(el, { key: "a" });
    expect(onCommit).toHaveBeenCalledTimes(2);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("a disabled slider ignores pointer and keys and cannot be focused", () => {
    const onChange = vi.fn();
    const r = render(<VerticalSlider value={40} label="n/a" icon={null} accent="" disabled onChange={onChange} onCommit={onChange} />);
    const el = r.getByRole("slider");
    pointer(el, "pointerDown", 150);
    pointer(el, "pointerUp", 150);
    fireEvent.keyDown(el, { key: "ArrowUp" });
    expect(onChange).not.toHaveBeenCalled();
    expect(el.getAttribute("tabindex")).toBe("-1");
    expect(el.getAttribute("data-tip")).toBe("n/a");
  });
});

describe("useDisplayBrightness", () => {
  it("keeps one change in flight and only the newest waiting; re-reads 600 ms after the last", async () => {
    shell.reply("get_display_brightness", { supported: true, level: 50, source: "internal", reason: null });
    const waiting: (() => void)[] = [];
    shell.handle("set_display_brightness", () => new Promise<null>((r) => waiting.push(() => r(null))));
    const { result } = renderHook(() => useDisplayBrightness());
    await advance(10);
    expect(result.current.level).toBe(50);
    act(() => result.current.setLevel(3));
    act(() => result.current.setLevel(30));
    act(() => result.current.setLevel(40));
    expect(result.current.level).toBe(40);
    expect(shell.callsOf("set_display_brightness")).toEqual([{ level: 5 }]);
    // A poll answering meanwhile does not pull the slider back.
    await advance(3000);
    expect(result.current.level).toBe(40);
    waiting[0]();
    await advance(5);
    expect(shell.callsOf("set_display_brightness")).toEqual([{ level: 5 }, { level: 40 }]);
    const reads = shell.callsOf("get_display_brightness").length;
    waiting[1]();
    await advance(590);
    expect(shell.callsOf("get_display_brightness").length).toBe(reads);
    await advance(20);
    expect(shell.callsOf("get_display_brightness").length).toBe(reads + 1);
  });

  it("a failed reading gives the unavailable state", async () => {
    shell.fail("get_display_brightness", "no monitor");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { result } = renderHook(() => useDisplayBrightness());
    await advance(10);
    expect(result.current).toMatchObject({ supported: false, level: 0, source: "none" });
    expect(console.warn).toHaveBeenCalledWith("[brightness]", "no monitor");
  });
});
