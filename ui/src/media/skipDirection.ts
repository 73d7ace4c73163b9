// Which way the user last skipped, so the album art flips the right way.
// Page-wide; forgotten after 2.5 s (a track change without a skip flips forward).
const FRESH_MS = 2500;
let record = { dir: 1 as 1 | -1, at: 0 };

export function setSkipDirection(dir: 1 | -1, now = Date.now()): void {
  record = { dir, at: now };
}

export function skipDirection(now = Date.now()): 1 | -1 {
  return now - record.at < FRESH_MS ? record.dir : 1;
}
