import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VolumeHud, litSegments } from "./VolumeHud";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function hud(level: number, muted = false) {
  const onChange = vi.fn();
  const onClose = vi.fn();
  const r = render(<VolumeHud volume={{ level, muted }} onChange={onChange} onClose={onClose} />);
  return { el: r.container.querySelector("[data-vol-hud]")!, onChange, onClose, r };
}

describe("VolumeHud", () => {
  it("steps by 5 within 0..100 from the wheel and the arrow keys", () => {
    const up = hud(98);
    fireEvent.wheel(up.el, { deltaY: -1 });
    expect(up.onChange).toHaveBeenLastCalledWith(100);
    cleanup();
    const down = hud(3);
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(down.onChange).toHaveBeenLastCalledWith(0);
  });

  it("closes 1.5 s after the last change, never while the pointer is on it, but Escape always closes", () => {
    const { el, onClose, r } = hud(40);
    act(() => vi.advanceTimersByTime(1400));
    r.rerender(<VolumeHud volume={{ level: 45, muted: false }} onChange={() => {}} onClose={onClose} />);
    act(() => vi.advanceTimersByTime(1400));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerEnter(el);
    act(() => vi.advanceTimersByTime(5000));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.pointerLeave(el);
    act(() => vi.advanceTimersByTime(1500));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("a muted volume shows no lit segments", () => {
    const { r } = hud(60, true);
    expect(r.container.querySelectorAll('[data-lit="true"]')).toHaveLength(0);
    expect(litSegments(60)).toBe(12);
  });
});
