import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BatteryHud } from "./BatteryHud";
import { HeadsetHud } from "./HeadsetHud";

afterEach(cleanup);

describe("HeadsetHud", () => {
  it.each([
    [{ level: 15, name: "Buds" }, "#FF453A", "13px", "Buds: 15%", "Baterai 15%"],
    [{ level: 100, name: "Buds" }, "#30D158", "11px", "Buds: 100%", "Baterai 100%"],
    [{ level: null, name: "  ", pending: false }, "", "13px", "Headset", "Baterai tidak diketahui"],
    [{ level: 80, name: "Buds", connected: false }, "#8E8E93", "13px", "Buds", "Terputus"],
  ])("%j: ring %s, figure %s, tooltip %s, label %s", (props, ring, size, tip, label) => {
    const r = render(<HeadsetHud {...props} />);
    const root = r.container.querySelector("[data-headset-hud]")!;
    expect(root.getAttribute("data-tip")).toBe(tip);
    expect(r.getByRole("img").getAttribute("aria-label")).toBe(label);
    expect(r.container.querySelector("[data-ring-arc]")?.getAttribute("data-ring-arc") ?? "").toBe(ring);
    expect((r.container.querySelector("[data-ring-figure]") as HTMLElement).style.fontSize).toBe(size);
  });

  it("brings the name and status in from 6 px aside and a 4 px blur, to rest", async () => {
    const r = render(<HeadsetHud level={64} name="Buds" />);
    const text = r.container.querySelector<HTMLElement>("[data-headset-text]")!;
    const shown = () => ({
      opacity: Number(text.style.opacity),
      x: Number(/translateX\((-?[\d.]+)px\)/.exec(text.style.transform)?.[1] ?? 0),
      blur: Number(/blur\((-?[\d.]+)px\)/.exec(text.style.filter)?.[1] ?? 0),
    });
    const first = shown();
    expect(first.opacity).toBeLessThan(0.05);
    expect(first.x).toBeCloseTo(6, 0);
    expect(first.blur).toBeCloseTo(4, 0);
    await waitFor(() => expect(shown()).toEqual({ opacity: 1, x: 0, blur: 0 }));
  });

  it("spins without a figure while the first reading is pending", () => {
    const r = render(<HeadsetHud level={null} pending name="Buds" />);
    expect(r.container.querySelector("[data-ring-spinner]")).not.toBeNull();
    expect(r.container.querySelector("[data-ring-figure]")).toBeNull();
  });
});

describe("BatteryHud", () => {
  it("only the low notice's button calls onTap; the glyph keeps its floor", () => {
    const onTap = vi.fn();
    const saver = render(<BatteryHud hud={{ kind: "saver", percent: 2 }} onTap={onTap} compact />);
    fireEvent.click(saver.getByRole("button"));
    expect(onTap).not.toHaveBeenCalled();
    expect(saver.container.querySelector("svg[data-bar-width]")!.getAttribute("data-bar-width")).toBe("4.2");
    cleanup();
    const low = render(<BatteryHud hud={{ kind: "low", percent: 15 }} onTap={onTap} compact={false} />);
    fireEvent.click(low.getByRole("button"));
    expect(onTap).toHaveBeenCalledTimes(1);
  });
});
