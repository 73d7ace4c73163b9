import { describe, expect, it } from "vitest";
import {
  initialMemory,
  reduceEvent,
  reduceStop,
  reduceStopFailed,
  reduceToggle,
  shownRemaining,
  type ClockTimerEvent,
  type MirrorMemory,
} from "./mirror";

const vis = (timers: number[], running?: boolean[]): ClockTimerEvent =>
  running ? { state: "visible", timers, running } : { state: "visible", timers };
const hidden = (state = "minimized"): ClockTimerEvent => ({ state, timers: [], running: [] });

// Runs events at the given ms and reports what the views would show after
// each: "-" inactive, "299>" running at 299, "299|" paused at 299.
function run(steps: [number, ClockTimerEvent][], start: MirrorMemory = initialMemory()): string[] {
  let m = start;
  return steps.map(([t, e]) => {
    m = reduceEvent(m, e, t);
    const x = m.mirror;
    return x.active ? `${shownRemaining(x, t)}${x.running ? ">" : "|"}` : "-";
  });
}

// A Clock timer counting down from `from`, one event per `every` ms.
function counting(
  from: number,
  startMs: number,
  events: number,
  running?: boolean,
  every = 120,
): [number, ClockTimerEvent][] {
  return Array.from({ length: events }, (_, i) => {
    const t = startMs + i * every;
    const v = Math.ceil(from - (t - startMs) / 1000);
    return [t, running === undefined ? vis([v]) : vis([v], [running])];
  });
}

function confirmed(): MirrorMemory {
  let m = initialMemory();
  for (const [t, e] of counting(300, 0, 12, true)) m = reduceEvent(m, e, t);
  return m;
}

describe("the Clock mirror", () => {
  it("shows a new running timer after three events over 600 ms", () => {
    // With the app's flags every event counts: confirmed by the event at 600 ms.
    const flagged = run(counting(300, 0, 8, true));
    expect(flagged.findIndex((s) => s !== "-")).toBe(5);
    expect(flagged[5]).toBe("300>");
    // Without them only a value that fell since the previous event shows that
    // it runs, and an event without one drops the candidate: only readings a
    // second apart confirm it, at the third fall.
    expect(run(counting(300, 0, 30)).every((s) => s === "-")).toBe(true);
    expect(run(counting(300, 0, 5, undefined, 1000))).toEqual(["-", "-", "-", "297>", "296>"]);
  });

  it("drops a candidate that jumps more than 4 s from its prediction", () => {
    const out = run([
      [0, vis([300], [true])],
      [120, vis([290], [true])],
      [240, vis([290], [true])],
      [360, vis([290], [true])],
      [720, vis([290], [true])],
    ]);
    expect(out).toEqual(["-", "-", "-", "-", "290>"]);
  });

  it("takes a pause from the Clock's flags at once, and from still values after 1.3 s", () => {
    const m = confirmed();
    expect(run([[1500, vis([299], [false])]], m)).toEqual(["299|"]);
    // Without flags: the value stands still; after 1300 ms since it last changed the mirror pauses.
    let n = initialMemory();
    for (const [t, e] of counting(300, 0, 4, undefined, 1000)) n = reduceEvent(n, e, t); // 297 since 3 s
    const still = run(
      Array.from({ length: 14 }, (_, i) => [3600 + i * 120, vis([297])] as [number, ClockTimerEvent]),
      n,
    );
    expect(still[5]).toMatch(/>$/); // 4.2 s: still for 1.2 s
    expect(still[6]).toBe("297|"); // 4.32 s
    expect(still.at(-1)).toBe("297|");
  });

  it.each([
    // [what, setup events after a confirmed running timer, expected last]
    ["a lost timer is dropped 2.5 s after the last match", [[1500, vis([])], [3900, vis([])], [4000, vis([])]], "-"],
    ["a jump up within the window is followed", [[1500, vis([305], [true])]], "305>"],
    ["a value far off is not taken", [[1500, vis([200], [true])], [1620, vis([200], [true])]], "299>"],
    [
      "two running timers: the closest to the expected value wins",
      [[1500, vis([120, 298, 600], [true, true, true])]],
      "298>",
    ],
  ] as [string, [number, ClockTimerEvent][], string][])("%s", (_, steps, last) => {
    expect(run(steps, confirmed()).at(-1)).toBe(last);
  });

  it("keeps counting a running mirror when the window hides, unless it had stood still", () => {
    expect(run([[1500, hidden()], [9000, hidden()]], confirmed())).toEqual(["299>", "292>"]);
    // Without flags, a value still for 900 ms before the window went away is dropped.
    let n = initialMemory();
    for (const [t, e] of counting(300, 0, 4, undefined, 1000)) n = reduceEvent(n, e, t);
    expect(run([[3700, hidden()]], n)).toEqual(["297>"]);
    n = reduceEvent(n, vis([297]), 3950);
    expect(run([[4000, { state: "none", timers: [] }]], n)).toEqual(["-"]);
    // Any `running` array, the hidden payload's empty one included, marks the
    // flags as reported, and then the app's flags alone decide.
    expect(run([[4000, hidden()]], n)).toEqual(["296>"]);
  });

  it("keeps a timer the user paused through 60 s of a hidden window, and no longer", () => {
    const { memory: paused } = reduceToggle(confirmed(), 1400);
    expect(run([[3000, hidden()], [60_000, hidden()]], paused)).toEqual(["299|", "299|"]);
    expect(run([[3000, hidden()], [63_001, hidden()]], paused)).toEqual(["299|", "-"]);
    // A pause the user did not make ends with the window.
    expect(run([[1500, vis([299], [false])], [1620, hidden()]], confirmed())).toEqual(["299|", "-"]);
  });

  it("ignores events for 1.2 s after a toggle and sends the shown value", () => {
    const { memory, call } = reduceToggle(confirmed(), 1400);
    expect(call).toEqual({ remaining: 299, wantRunning: false });
    expect(run([[2000, vis([299], [true])], [2700, vis([298], [false])]], memory)).toEqual(["299|", "298|"]);
  });

  it("after stop, a still running Clock timer stays hidden until none was seen for 1.5 s", () => {
    const { memory, call } = reduceStop(confirmed(), 1400);
    expect(call).toEqual({ remaining: 299, wantRunning: false });
    const seq = [
      ...counting(299, 1500, 20, true), // the pause did not land yet: still reported running
      [4000, vis([297], [false])],
      [5400, vis([297], [false])],
      [5520, vis([297], [false])],
      ...counting(297, 5640, 8, true), // started again in the app: a new confirmation
    ] as [number, ClockTimerEvent][];
    const out = run(seq, memory);
    expect(out.slice(0, 23).every((s) => s === "-")).toBe(true);
    expect(out.at(-1)).toMatch(/>$/);
  });

  it("a failed stop clears the latch and shows the still running timer again", () => {
    const { memory } = reduceStop(confirmed(), 1400);
    const back = reduceStopFailed(memory, 1600);
    expect(back.stopped).toBe(false);
    expect(run([[1700, vis([298], [true])]], back)).toEqual(["298>"]);
  });

  it("a reading without running information keeps the state and takes the nearest value", () => {
    const out = run([[1500, hidden()], [3000, vis([297, 900])]], confirmed());
    expect(out).toEqual(["299>", "297>"]);
  });

  it("refuses malformed payloads", () => {
    const m = confirmed();
    for (const bad of [null, 5, { state: "visible" }, { state: "visible", timers: ["x"] }])
      expect(reduceEvent(m, bad, 1500)).toBe(m);
  });
});
