// Translating lyric lines into Indonesian through the web translation
// service: one request when the text fits, else chunks of 20 lines, and line
// by line for a chunk whose answer does not pair up; plus the page-wide
// back-off that puts translation on hold after rate limits and errors.
import type { HttpRequest } from "./http";

export const TARGET_LANGUAGE = "id";
export const MAX_REQUEST_CHARS = 3500;
export const CHUNK_LINES = 20;
export const REQUEST_PAUSE_MS = 250;

export class TranslateError extends Error {
  constructor(readonly status: number) {
    super(`translate failed (${status})`);
  }
}

export interface TranslateDeps {
  http: HttpRequest;
  host: string;
  sleep: (ms: number) => Promise<void>;
}

export interface Translation {
  lines: string[];
  lang: string;
}

export async function translateText(d: TranslateDeps, text: string): Promise<{ text: string; lang: string }> {
  const q = new URLSearchParams({ client: "gtx", sl: "auto", tl: TARGET_LANGUAGE, dt: "t" });
  const r = await d.http(`${d.host}/translate_a/single?${q}`, `q=${encodeURIComponent(text)}`);
  if (!r.ok) throw new TranslateError(r.status);
  const data = r.data as unknown[];
  if (!Array.isArray(data) || !Array.isArray(data[0])) throw new TranslateError(0);
  const out = (data[0] as unknown[])
    .map((seg) => (Array.isArray(seg) && typeof seg[0] === "string" ? seg[0] : ""))
    .join("");
  return { text: out, lang: typeof data[2] === "string" ? data[2] : "" };
}

// Greedy chunks: a new one when the current holds 20 lines or the next text would pass the size.
export function chunkLines(texts: string[]): string[][] {
  const chunks: string[][] = [];
  let cur: string[] = [];
  let size = 0;
  for (const t of texts) {
    if (cur.length > 0 && (cur.length >= CHUNK_LINES || size + t.length + 1 > MAX_REQUEST_CHARS)) {
      chunks.push(cur);
      cur = [];
      size = 0;
    }
    cur.push(t);
    size += t.length + 1;
  }
  if (cur.length) chunks.push(cur);
  return chunks;
}

async function lineByLine(d: TranslateDeps, texts: string[]): Promise<string[]> {
  const out: string[] = [];
  let failure = 0;
  let failed = false;
  for (let i = 0; i < texts.length; i += 2) {
    const pair = await Promise.allSettled(texts.slice(i, i + 2).map((t) => translateText(d, t)));
    for (const r of pair) {
      if (r.status === "fulfilled") out.push(r.value.text.replace(/\r?\n/g, " "));
      else {
        failed = true;
        const s = r.reason instanceof TranslateError ? r.reason.status : 0;
        if (s !== 0) failure = s;
      }
    }
    await d.sleep(REQUEST_PAUSE_MS);
  }
  if (failed) throw new TranslateError(failure);
  return out;
}

export async function translateLines(d: TranslateDeps, input: string[]): Promise<Translation> {
  const texts = input.map((t) => (t.trim() ? t : "♪"));
  const joined = texts.join("\n");
  if (joined.length <= MAX_REQUEST_CHARS) {
    const r = await translateText(d, joined);
    const lines = r.text.split("\n");
    if (lines.length === texts.length) return { lines: lines.map((l) => l.trim()), lang: r.lang };
  }
  const out: string[] = [];
  let lang = "";
  const chunks = chunkLines(texts);
  for (let i = 0; i < chunks.length; i++) {
    if (i > 0) await d.sleep(REQUEST_PAUSE_MS);
    const r = await translateText(d, chunks[i].join("\n"));
    if (!lang && r.lang) lang = r.lang;
    const lines = r.text.split("\n");
    out.push(...(lines.length === chunks[i].length ? lines : await lineByLine(d, chunks[i])));
  }
  return { lines: out.map((l) => l.trim()), lang };
}

// --- back-off ------------------------------------------------------------
export const BACKOFF_BASE_MS = 90_000;
export const BACKOFF_CAP_MS = 600_000;
export const NETWORK_RETRY_MS = 30_000;
export const NETWORK_FAILURES_BEFORE_BACKOFF = 3;
export const OTHER_FAILURE_RETRY_MS = 3_600_000;

// Page-wide: one service, one hold. Written only by the lyrics jobs.
export class TranslationBackoff {
  blockedUntil = 0;
  private count = 0;
  private networkFailures = 0;

  private step(now: number): number {
    this.count += 1;
    this.networkFailures = 0;
    this.blockedUntil = now + Math.min(BACKOFF_BASE_MS * 2 ** (this.count - 1), BACKOFF_CAP_MS);
    return this.blockedUntil;
  }

  succeeded(): void {
    this.count = 0;
    this.networkFailures = 0;
  }

  // The earliest next attempt for a key after a failure with this status.
  failed(status: number, now: number): number {
    if (status === 429 || status === 403 || status >= 500) return this.step(now);
    if (status === 0) {
      this.networkFailures += 1;
      if (this.networkFailures >= NETWORK_FAILURES_BEFORE_BACKOFF) return this.step(now);
      return now + NETWORK_RETRY_MS;
    }
    return now + OTHER_FAILURE_RETRY_MS;
  }
}
