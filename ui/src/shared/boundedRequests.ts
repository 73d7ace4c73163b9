// The requests of the page's one request worker, by id: each is read with
// readBoundedText and answered with its text, or its error's name and
// message, once; a cancel from the page aborts the request's reading.
import { readBoundedText } from "./boundedRead";

export interface BoundedRequest {
  id: number;
  url: string;
  maxBytes: number;
  timeoutMs: number;
  headers?: Record<string, string>;
}

/** The page gave the request up (its caller's abort): stop reading it. */
export interface BoundedCancel {
  id: number;
  cancel: true;
}

export type BoundedMessage = BoundedRequest | BoundedCancel;

export type BoundedAnswer = { id: number; text: string } | { id: number; error: { name: string; message: string } };

/** The worker's message handler, answering through `post`. */
export function answerBoundedRequests(post: (answer: BoundedAnswer) => void): (e: MessageEvent<BoundedMessage>) => Promise<void> {
  // The abort of each request still being read, by id; a request leaves it
  // when answered, so a cancel that comes later finds nothing.
  const reading = new Map<number, AbortController>();
  return async (e) => {
    const message = e.data;
    if ("cancel" in message) {
      reading.get(message.id)?.abort();
      return;
    }
    const { id, url, ...opts } = message;
    const stop = new AbortController();
    reading.set(id, stop);
    try {
      post({ id, text: await readBoundedText(url, { ...opts, signal: stop.signal }) });
    } catch (err) {
      const error = err instanceof Error ? err : new Error(String(err));
      post({ id, error: { name: error.name, message: error.message } });
    } finally {
      reading.delete(id);
    }
  };
}
