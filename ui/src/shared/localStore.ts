// The page's local storage, shared by the user's notes, places and the
// lyrics cache. A cache may never cost another key its write: caches
// register a reclaimer, and `writeLocal` asks them for room when a write
// fails for lack of it.
export interface StorageLike {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

// Frees some room (its oldest entry); false when it has nothing left to give.
export type StorageReclaimer = (storage: StorageLike) => boolean;

const reclaimers = new Set<StorageReclaimer>();

export function registerStorageReclaimer(fn: StorageReclaimer): () => void {
  reclaimers.add(fn);
  return () => reclaimers.delete(fn);
}

export function pageStorage(): StorageLike | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Writes one key; when the storage is full, the caches give room until the
// write fits or they have nothing left. False when it could not be written.
export function writeLocal(storage: StorageLike | null, key: string, value: string): boolean {
  if (!storage) return false;
  for (;;) {
    try {
      storage.setItem(key, value);
      return true;
    } catch {
      let freed = false;
      for (const r of reclaimers) {
        if (r(storage)) {
          freed = true;
          break;
        }
      }
      if (!freed) return false;
    }
  }
}
