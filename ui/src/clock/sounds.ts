// The sounds the clock plays belong to the tarnel frame; the frame hands
// them over once (features never import each other).
export type ClockSoundName = "drop" | "timer";

export interface ClockSounds {
  play(name: ClockSoundName): void;
  stop(name: ClockSoundName): void;
  preload(): void;
}

const silent: ClockSounds = { play() {}, stop() {}, preload() {} };
let current: ClockSounds = silent;

export function setClockSounds(sounds: ClockSounds | null): void {
  current = sounds ?? silent;
}

export function clockSounds(): ClockSounds {
  return current;
}
