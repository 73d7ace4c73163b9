// The page's own requests to outside services: each answer is read only up
// to a size that fits it, and the whole request (body included) has a time
// limit (boundedRead.ts).
//
// Each request runs in a worker of its own. The web view's network process
// reads a body as fast as it comes and hands it to the thread that made the
// request, whether that thread reads it or not; on the page's thread, busy
// for a moment (a view opening), an endless body piled up there by the
// hundred megabytes, and the flood itself then kept the page from ever
// running the code that would cancel it (the network process read on to
// 0.7 GB). A worker's thread has nothing else to do: it sees the first chunk
// as soon as the page's thread passes it on and cancels at the bound, and
// ending the worker ends its request. The request starts once the page's
// thread is idle, so that it is free to pass the first chunk on.
import type { BoundedAnswer, BoundedRequest } from "./boundedFetch.worker";
import { readBoundedText, type BoundedFetchOptions } from "./boundedRead";

export { TOO_LARGE_MESSAGE, type BoundedFetchOptions } from "./boundedRead";

/** Past the worker's own time limit: a worker that never answers ends here. */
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

/** The body as text, or an error: a status that is not OK, an answer past the bound, an abort or the time limit. */
export async function fetchBoundedText(url: string, opts: BoundedFetchOptions): Promise<string> {
  // Where there are no workers (the page's unit tests), in place.
  if (typeof Worker === "undefined") return readBoundedText(url, opts);
  await pageIdle();
  opts.signal?.throwIfAborted();
  const worker = new Worker(new URL("./boundedFetch.worker.ts", import.meta.url));
  let backstop: ReturnType<typeof setTimeout> | undefined;
  let onAbort = () => {};
  try {
    return await new Promise<string>((resolve, reject) => {
      worker.onmessage = (e: MessageEvent<BoundedAnswer>) => {
        if ("text" in e.data) resolve(e.data.text);
        else reject(namedError(e.data.error.name, e.data.error.message));
      };
      worker.onerror = (e) => reject(new Error(e.message || "worker failed"));
      onAbort = () => reject(opts.signal?.reason ?? namedError("AbortError", "aborted"));
      opts.signal?.addEventListener("abort", onAbort, { once: true });
      backstop = setTimeout(() => reject(namedError("TimeoutError", "timed out")), opts.timeoutMs + WORKER_GRACE_MS);
      const request: BoundedRequest = { url, maxBytes: opts.maxBytes, timeoutMs: opts.timeoutMs, headers: opts.headers };
      worker.postMessage(request);
    });
  } finally {
    clearTimeout(backstop);
    opts.signal?.removeEventListener("abort", onAbort);
    worker.terminate();
  }
}

/** The body parsed as JSON, read as `fetchBoundedText` reads it. */
export async function fetchBoundedJson(url: string, opts: BoundedFetchOptions): Promise<unknown> {
  return JSON.parse(await fetchBoundedText(url, opts));
}
