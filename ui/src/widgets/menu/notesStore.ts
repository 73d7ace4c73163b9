// The notes text in local storage. A write can fail (a full or disabled
// storage); the caller is told, so the text is never dropped silently.
export const NOTES_KEY = "tarnel.notes";

export function readNotes(storage: Storage | null = safeStorage()): string {
  try {
    return storage?.getItem(NOTES_KEY) ?? "";
  } catch {
    return "";
  }
}

// True when the text reached the storage.
export function writeNotes(text: string, storage: Storage | null = safeStorage()): boolean {
  if (!storage) return false;
  try {
    storage.setItem(NOTES_KEY, text);
    return true;
  } catch {
    return false;
  }
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}
