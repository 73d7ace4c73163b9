import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

// The committed sound files (made by scripts/make-sounds.sh) in the forms
// the page is built around: 16-bit PCM WAV, rate, channels and length.
interface Form {
  format: number; // 1 = PCM
  channels: number;
  rate: number;
  bits: number;
  seconds: number;
}

function readWav(name: string): Form {
  const buf = readFileSync(path.join(__dirname, "../assets/sounds", `${name}.wav`));
  const view = new DataView(buf.buffer, buf.byteOffset, buf.byteLength);
  const tag = (at: number) => buf.toString("latin1", at, at + 4);
  expect([tag(0), tag(8)]).toEqual(["RIFF", "WAVE"]);
  let fmt: Omit<Form, "seconds"> | null = null;
  for (let at = 12; at + 8 <= buf.length; ) {
    const size = view.getUint32(at + 4, true);
    if (tag(at) === "fmt ") {
      fmt = {
        format: view.getUint16(at + 8, true),
        channels: view.getUint16(at + 10, true),
        rate: view.getUint32(at + 12, true),
        bits: view.getUint16(at + 22, true),
      };
    } else if (tag(at) === "data" && fmt) {
      const frames = size / (fmt.channels * (fmt.bits / 8));
      return { ...fmt, seconds: Math.round((frames / fmt.rate) * 100) / 100 };
    }
    at += 8 + size + (size % 2);
  }
  throw new Error(`${name}.wav has no fmt and data chunks`);
}

describe("sound files", () => {
  it.each([
    ["choose", 2, 44100, 1.02],
    ["drop", 1, 48000, 0.89],
    ["checklist", 2, 44100, 1.83],
    ["timer", 2, 24000, 1.22],
  ])("%s is %i channel(s) at %i Hz for %f s", (name, channels, rate, seconds) => {
    expect(readWav(name)).toEqual({ format: 1, channels, rate, bits: 16, seconds });
  });

  it("charging is 16-bit PCM too", () => {
    expect(readWav("charging")).toMatchObject({ format: 1, bits: 16 });
  });
});
