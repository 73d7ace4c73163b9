// The worker of one bounded request (see boundedFetch.ts): reads the answer
// with readBoundedText and posts the text, or the error's name and message.
import { readBoundedText } from "./boundedRead";

export interface BoundedRequest {
  url: string;
  maxBytes: number;
  timeoutMs: number;
  headers?: Record<string, string>;
}

export type BoundedAnswer = { text: string } | { error: { name: string; message: string } };

const scope = self as unknown as { onmessage: ((e: MessageEvent<BoundedRequest>) => void) | null; postMessage(a: BoundedAnswer): void };

scope.onmessage = async (e) => {
  const { url, ...opts } = e.data;
  try {
    scope.postMessage({ text: await readBoundedText(url, opts) });
  } catch (err) {
    const error = err instanceof Error ? err : new Error(String(err));
    scope.postMessage({ error: { name: error.name, message: error.message } });
  }
};
