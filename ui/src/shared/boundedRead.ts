// Reads one answer of an outside service up to a size that fits it, with a
// time limit on the request and its body together; run where
// fetchBoundedText puts it (the page's request worker, or in place).

export interface BoundedFetchOptions {
  /** Bytes of body read at most; past it the request is aborted. */
  maxBytes: number;
  /** Milliseconds for the request and its body together. */
  timeoutMs: number;
  /** The caller's own abort (a newer request, an unmount). */
  signal?: AbortSignal;
  headers?: Record<string, string>;
}

export const TOO_LARGE_MESSAGE = "Respons terlalu besar";

/** The body as text, or an error: a status that is not OK, an answer past the bound, an abort or the time limit. */
export async function readBoundedText(url: string, opts: BoundedFetchOptions): Promise<string> {
  const stop = new AbortController();
  const signals = [stop.signal, AbortSignal.timeout(opts.timeoutMs)];
  if (opts.signal) signals.push(opts.signal);
  const res = await fetch(url, { signal: AbortSignal.any(signals), headers: opts.headers });
  if (!res.ok) {
    stop.abort(); // the error page is not read
    throw new Error(`HTTP ${res.status}`);
  }
  const tooLarge = () => {
    stop.abort();
    return new Error(TOO_LARGE_MESSAGE);
  };
  if (Number(res.headers.get("content-length") ?? 0) > opts.maxBytes) throw tooLarge();
  if (!res.body) return "";
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let read = 0;
  let text = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    read += value.byteLength;
    if (read > opts.maxBytes) {
      void reader.cancel().catch(() => {});
      throw tooLarge();
    }
    text += decoder.decode(value, { stream: true });
  }
  return text + decoder.decode();
}
