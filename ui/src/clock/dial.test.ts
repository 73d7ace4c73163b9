import { describe, expect, it } from "vitest";
import { chosenSeconds, dragValue, formatDial, rulerTicks, snap, stepIndex } from "./dial";
import { formatCompactTimer, formatTimerText } from "./format";

describe("the timer dial", () => {
  it.each([
    // start, downX, x, width, fine, value
    [900, 200, 200 - 360 / 35, 360, false, 960], // one step width to the left: one minute more
    [900, 200, 200 + 360 / 35, 360, false, 840],
    [900, 200, 200 - 360 / 43, 360, true, 915], // fine: 15 s per step
    [5900, 0, -1000, 360, false, 5940], // stops at 99 minutes
    [60, 0, 1000, 360, false, 0], // and at 0
  ])("dragging from %s to a value (case %#)", (start, downX, x, width, fine, value) => {
    expect(dragValue(start, downX, x, width, fine)).toBeCloseTo(value, 6);
  });

  it.each([
    [929, false, false, 900],
    [931, false, false, 960],
    [931, true, false, 930],
    [931, false, true, 930], // after a peek the 15 s value is kept in minute mode
    [6000, false, false, 5940],
    [-20, true, false, 0],
  ])("snaps %s (fine %s, fine snapped %s) to %s", (v, fine, fineSnapped, chosen) => {
    expect(chosenSeconds(v, fine, fineSnapped)).toBe(chosen);
  });

  it("counts steps and formats the chosen value", () => {
    expect([stepIndex(119, false), stepIndex(120, false), stepIndex(44, true)]).toEqual([1, 2, 2]);
    expect(snap(7.4, 15)).toBe(0);
    expect([formatDial(900), formatDial(5940), formatDial(0)]).toEqual(["15:00", "99:00", "00:00"]);
  });

  it("draws minute ticks in coarse mode and 15 s ticks in fine mode", () => {
    const coarse = rulerTicks(900, 360, 0, 0, 900, 60);
    expect(coarse.every((t) => t.minute)).toBe(true);
    const centre = coarse.find((t) => t.t === 900)!;
    expect(centre).toMatchObject({ offset: 0, width: 3, height: 28, opacity: 1, color: "rgba(255,159,10,1)" });
    expect(coarse.find((t) => t.t === 960)!.color).toBe("rgba(255,159,10,0.3)");
    expect(centre.label).toEqual({ text: "15", opacity: 1 });
    expect(coarse.find((t) => t.t === 960)!.label).toBeNull(); // other minutes only as fine mode fades in
    // Ticks reach just past both edges, none below 0.
    expect(rulerTicks(0, 360, 0, 0, 0, 60)[0].t).toBe(0);
    const fine = rulerTicks(900, 360, 1, 0, 900, 15);
    expect(fine.some((t) => !t.minute)).toBe(true);
    expect(fine.find((t) => t.t === 915)!.offset).toBeCloseTo(360 / 43, 6);
    // Pressed: the centre tick glows.
    const pressed = rulerTicks(900, 360, 0, 1, 900, 60);
    expect(pressed.find((t) => t.t === 900)!.shadow).not.toBeNull();
    expect(pressed.find((t) => t.t === 1200)!.shadow).toBeNull();
  });
});

describe("timer texts", () => {
  it.each([
    [3599, "59:59", "60m"],
    [3600, "1:00:00", "60m"],
    [3909, "1:05:09", "66m"],
    [599, "9:59", "9:59"],
    [600, "10:00", "10m"],
    [601, "10:01", "11m"],
    [-5, "0:00", "0:00"],
  ])("%s s: %s, compact %s", (s, text, compact) => {
    expect(formatTimerText(s)).toBe(text);
    expect(formatCompactTimer(s)).toBe(compact);
  });
});
