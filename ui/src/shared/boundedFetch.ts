// The page's own requests to outside services: each answer is read only up
// to a size that fits it, and the whole request (body included) has a time
// limit (boundedRead.ts).
//
// The requests run in a worker of their own. The web view's network process
// hands a body to the thread that made the request as fast as it comes; on
// the page's thread, busy for a moment (a view opening), an endless body
// piled up and kept the page from ever running the code that would cancel
// it. The worker's thread has nothing else to do: it sees the first chunk as
// soon as the page's thread passes it on and cancels at the bound. A request
// starts once the page's thread is idle, so that it is free to pass the
// first chunk on.
//
// One worker serves every request, by id, for as long as it answers: the
// web view keeps part of every worker after it ends, so a worker per request
// grew the page without end (figures in docs/engine-notes.md). A worker that
// misses a request's time limit by the grace below is stuck: it is ended
// with every request in it, and the next request starts a new one.
import type { BoundedAnswer, BoundedMessage } from "./boundedRequests";
import { readBoundedText, type BoundedFetchOptions } from "./boundedRead";

export { TOO_LARGE_MESSAGE, type BoundedFetchOptions } from "./boundedRead";

/** Past a request's own time limit: a worker that has not answered by then is ended. */
export const WORKER_GRACE_MS = 2_000;
/** Longest wait for an idle moment before a request starts anyway. */
export const IDLE_WAIT_MS = 2_000;

/** Resolves once the page's thread is idle (at once where the browser cannot tell). */
function pageIdle(): Promise<void> {
  if (typeof requestIdleCallback === "undefined") return Promise.resolve();
  return new Promise((resolve) => requestIdleCallback(() => resolve(), { timeout: IDLE_WAIT_MS }));
}

function namedError(name: string, message: string): Error {
  const error = new Error(message);
  error.name = name;
  return error;
}

interface RequestWorker {
  worker: Worker;
  /** The settling of each request sent and not yet answered, given up or ended, by id. */
  pending: Map<number, { resolve(text: string): void; reject(err: Error): void }>;
}

// The worker the next request goes to: made by the first request, forgotten
// when ended (it failed to load, or missed a time limit). Only this module
// touches it, on the page's thread.
let current: RequestWorker | null = null;
let nextId = 1;

function requestWorker(): RequestWorker {
  if (current) return current;
  const made: RequestWorker = { worker: new Worker(new URL("./boundedFetch.worker.ts", import.meta.url)), pending: new Map() };
  made.worker.onmessage = (e: MessageEvent<BoundedAnswer>) => {
    const request = made.pending.get(e.data.id);
    if (!request) return; // given up on already
    made.pending.delete(e.data.id);
    if ("text" in e.data) request.resolve(e.data.text);
    else request.reject(namedError(e.data.error.name, e.data.error.message));
  };
  made.worker.onerror = (e) => endWorker(made, new Error(e.message || "worker failed"));
  current = made;
  return made;
}

/** Ends a worker and fails every request still in it. */
function endWorker(ended: RequestWorker, error: Error): void {
  if (current === ended) current = null;
  ended.worker.terminate();
  for (const request of ended.pending.values()) request.reject(error);
  ended.pending.clear();
}

/** The body as text, or an error: a status that is not OK, an answer past the bound, an abort or the time limit. */
export async function fetchBoundedText(url: string, opts: BoundedFetchOptions): Promise<string> {
  // Where there are no workers (the page's unit tests), in place.
  if (typeof Worker === "undefined") return readBoundedText(url, opts);
  await pageIdle();
  opts.signal?.throwIfAborted();
  const shared = requestWorker();
  const id = nextId++;
  const send = (message: BoundedMessage) => shared.worker.postMessage(message);
  let backstop: ReturnType<typeof setTimeout> | undefined;
  let onAbort = () => {};
  try {
    return await new Promise<string>((resolve, reject) => {
      shared.pending.set(id, { resolve, reject });
      onAbort = () => {
        shared.pending.delete(id);
        send({ id, cancel: true });
        reject(opts.signal?.reason ?? namedError("AbortError", "aborted"));
      };
      opts.signal?.addEventListener("abort", onAbort, { once: true });
      backstop = setTimeout(() => endWorker(shared, namedError("TimeoutError", "timed out")), opts.timeoutMs + WORKER_GRACE_MS);
      send({ id, url, maxBytes: opts.maxBytes, timeoutMs: opts.timeoutMs, headers: opts.headers });
    });
  } finally {
    clearTimeout(backstop);
    opts.signal?.removeEventListener("abort", onAbort);
  }
}

/** The body parsed as JSON, read as `fetchBoundedText` reads it. */
export async function fetchBoundedJson(url: string, opts: BoundedFetchOptions): Promise<unknown> {
  return JSON.parse(await fetchBoundedText(url, opts));
}
