import { describe, expect, it } from "vitest";
import { rubber, stretchFor, tapLevel } from "./sliderMath";
import { batteryBarWidth, batteryTileColour, bluetoothLabel, litSignalBars, sameRadioState, DEFAULT_RADIO_STATE } from "./types";

describe("status widgets' rules", () => {
  it.each([
    [[], ""],
    [["Buds"], "Buds"],
    [["Buds", "Mouse", "Keys"], "Buds +2"],
  ])("Bluetooth label of %j is %j", (names, label) => {
    expect(bluetoothLabel(names)).toBe(label);
  });

  it.each([
    [{ percent: 20, charging: false, plugged: false }, "#F87171"],
    [{ percent: 21, charging: false, plugged: false }, "rgba(255, 255, 255, 0.92)"],
    [{ percent: 5, charging: false, plugged: true }, "#4ADE80"],
    [{ percent: 5, charging: true, plugged: false }, "#4ADE80"],
  ])("battery %j is drawn in %s", (b, colour) => {
    expect(batteryTileColour({ present: true, ...b })).toBe(colour);
  });

  it("the battery bar never gets thinner than its floor", () => {
    expect(batteryBarWidth(2, 23, 5)).toBe(5);
    expect(batteryBarWidth(2, 23 - 3.4, 4.2)).toBe(4.2);
    expect(batteryBarWidth(100, 23, 5)).toBe(23);
  });

  it.each([
    [0, [false, false, false, false]],
    [13, [true, false, false, false]],
    [62, [true, true, false, false]],
    [88, [true, true, true, true]],
  ])("signal %i lights %j", (signal, lit) => {
    expect(litSignalBars(signal)).toEqual(lit);
  });

  it("radio states compare every field, the device names as one text", () => {
    const a = { ...DEFAULT_RADIO_STATE, bluetoothConnected: ["A", "B"] };
    expect(sameRadioState(a, { ...a, bluetoothConnected: ["A", "B"] })).toBe(true);
    expect(sameRadioState(a, { ...a, bluetoothConnected: ["A"] })).toBe(false);
    expect(sameRadioState(a, { ...a, airplane: true })).toBe(false);
  });

  it("a 40 px pull past the top of a 200 px slider stretches by about 19.8 px", () => {
    expect(rubber(40, 200)).toBeCloseTo(19.82, 1);
    const st = stretchFor(20, 200);
    expect(st.s).toBeCloseTo(0.099, 3);
    expect(st.scaleY).toBeCloseTo(1.012, 3);
    expect(st.scaleX).toBeCloseTo(0.995, 3);
  });

  it("a tap at the top quarter is 75; outside the slider clamps", () => {
    expect(tapLevel(150, 100, 200)).toBe(75);
    expect(tapLevel(50, 100, 200)).toBe(100);
    expect(tapLevel(400, 100, 200)).toBe(0);
  });
});
