// A local storage for tests that throws, as WebKit does, once the keys and
// values of all entries would pass a number of characters.
import type { StorageLike } from "../../shared";

export class QuotaStorage implements StorageLike {
  readonly map = new Map<string, string>();
  writes = 0;
  constructor(public quota = Infinity) {}
  get length() {
    return this.map.size;
  }
  get used() {
    let n = 0;
    for (const [k, v] of this.map) n += k.length + v.length;
    return n;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.map.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    const old = this.map.get(k);
    const after = this.used - (old === undefined ? 0 : k.length + old.length) + k.length + v.length;
    if (after > this.quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    this.writes++;
    this.map.set(k, v);
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
}
