// @vitest-environment node
// The page's side of its one request worker, against a worker the test
// plays: requests share it and are answered by id, a caller's abort cancels
// only its own request, and a worker that fails to load or misses a time
// limit is ended with what it held, the next request starting a new one.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BoundedMessage } from "./boundedRequests";

class PlayedWorker {
  static made: PlayedWorker[] = [];
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onerror: ((e: { message: string }) => void) | null = null;
  sent: BoundedMessage[] = [];
  ended = false;
  constructor() {
    PlayedWorker.made.push(this);
  }
  postMessage(message: BoundedMessage) {
    this.sent.push(message);
  }
  terminate() {
    this.ended = true;
  }
  answer(data: unknown) {
    this.onmessage?.({ data });
  }
  requests() {
    return this.sent.filter((m): m is Extract<BoundedMessage, { url: string }> => "url" in m);
  }
}

// The module keeps its worker: each test starts from a fresh copy of it.
async function freshModule() {
  vi.resetModules();
  return import("./boundedFetch");
}

beforeEach(() => {
  PlayedWorker.made = [];
  vi.stubGlobal("Worker", PlayedWorker);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const opts = { maxBytes: 1024, timeoutMs: 5_000 };
const sentCount = (n: number) => expect.poll(() => PlayedWorker.made.reduce((sum, w) => sum + w.requests().length, 0)).toBe(n);

describe("the page's request worker", () => {
  it("serves every request by its id, with one worker", async () => {
    const { fetchBoundedText } = await freshModule();
    const first = fetchBoundedText("https://a.example/1", opts);
    const second = fetchBoundedText("https://a.example/2", { ...opts, headers: { accept: "application/json" } });
    await sentCount(2);
    expect(PlayedWorker.made).toHaveLength(1);
    const [w] = PlayedWorker.made;
    const [a, b] = w.requests();
    expect(b).toEqual({ id: b.id, url: "https://a.example/2", maxBytes: 1024, timeoutMs: 5_000, headers: { accept: "application/json" } });
    w.answer({ id: b.id, error: { name: "Error", message: "HTTP 404" } });
    w.answer({ id: a.id, text: "one" });
    w.answer({ id: a.id, text: "again" }); // a second answer to the same id changes nothing
    await expect(first).resolves.toBe("one");
    await expect(second).rejects.toThrow("HTTP 404");
    const third = fetchBoundedText("https://a.example/3", opts);
    await sentCount(3);
    w.answer({ id: w.requests()[2].id, text: "three" });
    await expect(third).resolves.toBe("three");
    expect(PlayedWorker.made).toHaveLength(1);
    expect(w.ended).toBe(false);
  });

  it("cancels in the worker only the request whose caller aborts", async () => {
    const { fetchBoundedText } = await freshModule();
    const ctrl = new AbortController();
    const given = fetchBoundedText("https://a.example/given-up", { ...opts, signal: ctrl.signal });
    const kept = fetchBoundedText("https://a.example/kept", opts);
    await sentCount(2);
    const [w] = PlayedWorker.made;
    const [a, b] = w.requests();
    ctrl.abort(new DOMException("closed", "AbortError"));
    await expect(given).rejects.toThrow("closed");
    expect(w.sent.at(-1)).toEqual({ id: a.id, cancel: true });
    w.answer({ id: a.id, error: { name: "AbortError", message: "aborted" } }); // the worker's late answer is dropped
    w.answer({ id: b.id, text: "kept" });
    await expect(kept).resolves.toBe("kept");
    expect(w.ended).toBe(false);
  });

  it("does not start a request whose caller has already aborted", async () => {
    const { fetchBoundedText } = await freshModule();
    await expect(fetchBoundedText("https://a.example/", { ...opts, signal: AbortSignal.abort() })).rejects.toThrow();
    expect(PlayedWorker.made).toHaveLength(0);
  });

  it.each([
    ["misses a request's time limit by the grace", (_w: PlayedWorker) => vi.advanceTimersByTime(opts.timeoutMs + 2_000), /timed out/],
    ["fails to load", (w: PlayedWorker) => w.onerror?.({ message: "script failed" }), /script failed/],
  ])("ends a worker that %s, with every request in it, and starts a new one", async (_, fault, error) => {
    vi.useFakeTimers();
    const { fetchBoundedText } = await freshModule();
    const first = fetchBoundedText("https://a.example/1", opts);
    const second = fetchBoundedText("https://a.example/2", opts);
    const failures = [expect(first).rejects.toThrow(error), expect(second).rejects.toThrow(error)];
    await vi.waitFor(() => expect(PlayedWorker.made[0]?.requests()).toHaveLength(2));
    const [stuck] = PlayedWorker.made;
    fault(stuck);
    await Promise.all(failures);
    expect(stuck.ended).toBe(true);
    const next = fetchBoundedText("https://a.example/3", opts);
    await vi.waitFor(() => expect(PlayedWorker.made[1]?.requests()).toHaveLength(1));
    const fresh = PlayedWorker.made[1];
    fresh.answer({ id: fresh.requests()[0].id, text: "three" });
    await expect(next).resolves.toBe("three");
    stuck.answer({ id: stuck.requests()[0].id, text: "late" }); // an ended worker's answer reaches no one
  });
});
