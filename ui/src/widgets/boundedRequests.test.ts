// @vitest-environment node
// The bounded reader against a real server on loopback: an endless chunked
// body, a body that stalls, a declared length past the bound, an error status;
// and every request the page makes to an outside service reads through it.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { getJson } from "./location/services";
import { fetchPrayerMonth, prayerMonthUrl } from "./prayer/prayerMonths";
import { fetchWeather } from "./prayer/useWeather";
import { browserTrackingDeps } from "./tracking/services";
import { TOO_LARGE_MESSAGE, fetchBoundedJson, fetchBoundedText } from "../shared/boundedFetch";
import { answerBoundedRequests, type BoundedAnswer, type BoundedMessage } from "../shared/boundedRequests";

// The callers' modules reach the bridge, which reads the window when loaded;
// Node's own fetch and abort signals are the ones under test.
vi.hoisted(() => void ((globalThis as { window?: unknown }).window ??= globalThis));

let server: Server;
let base: string;
// Per request, by the first part of its path: bytes sent, and when the client hung up.
const seen = new Map<string, { sent: number; closed: Promise<void> }>();

const CHUNK = Buffer.alloc(16 * 1024, 0x20);
const ROUTES: Record<string, (res: ServerResponse, log: { sent: number }) => void> = {
  ok: (res) => res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ place: "Bogor", note: "é".repeat(100) })),
  endless: (res, log) => {
    res.writeHead(200, { "content-type": "application/json" });
    const pump = () => {
      while (!res.destroyed && res.write(CHUNK)) log.sent += CHUNK.length;
      if (!res.destroyed) res.once("drain", pump);
    };
    pump();
  },
  declared: (res) => res.writeHead(200, { "content-length": String(10 * 1024 * 1024) }).write("{"),
  stall: (res) => res.writeHead(200).write("{"), // never ends
  missing: (res) => res.writeHead(404).end("not here"),
};

beforeAll(async () => {
  server = createServer((req: IncomingMessage, res: ServerResponse) => {
    const name = (req.url ?? "/").split("/")[1];
    const log = { sent: 0, closed: new Promise<void>((r) => res.once("close", () => r())) };
    seen.set(name, log);
    (ROUTES[name] ?? ((r: ServerResponse) => r.writeHead(500).end()))(res, log);
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(async () => {
  server.closeAllConnections();
  await new Promise((r) => server.close(r));
});

const opts = { maxBytes: 64 * 1024, timeoutMs: 10_000 };

describe("fetchBoundedText", () => {
  it("reads an answer within its bound whole", async () => {
    expect(await fetchBoundedJson(`${base}/ok`, opts)).toEqual({ place: "Bogor", note: "é".repeat(100) });
  });

  it("refuses a declared length past the bound before reading", async () => {
    await expect(fetchBoundedText(`${base}/declared`, opts)).rejects.toThrow(TOO_LARGE_MESSAGE);
    await seen.get("declared")!.closed;
  });

  it("gives up on a body that stalls at its time limit", async () => {
    await expect(fetchBoundedText(`${base}/stall`, { ...opts, timeoutMs: 300 })).rejects.toThrow(/time|abort/i);
    await seen.get("stall")!.closed;
  });

  it("ends at the caller's abort", async () => {
    const ctrl = new AbortController();
    seen.delete("stall");
    const reading = fetchBoundedText(`${base}/stall/again`, { ...opts, signal: ctrl.signal });
    await expect.poll(() => seen.has("stall")).toBe(true);
    ctrl.abort();
    await expect(reading).rejects.toThrow(/abort/i);
    await seen.get("stall")!.closed;
  });

  it("fails a status that is not OK with the status", async () => {
    await expect(fetchBoundedText(`${base}/missing`, opts)).rejects.toThrow("HTTP 404");
  });
});

describe("the request worker's answers", () => {
  const worker = () => {
    const answers: BoundedAnswer[] = [];
    const handle = answerBoundedRequests((a) => answers.push(a));
    const send = (data: BoundedMessage) => void handle({ data } as MessageEvent<BoundedMessage>);
    return { answers, send };
  };

  it("answers each request by its id, in the order they end", async () => {
    const { answers, send } = worker();
    send({ id: 7, url: `${base}/stall/slow`, ...opts, timeoutMs: 300 });
    send({ id: 8, url: `${base}/ok`, ...opts });
    send({ id: 9, url: `${base}/missing`, ...opts });
    await expect.poll(() => answers.length).toBe(3);
    expect(answers.slice(0, 2)).toEqual(
      expect.arrayContaining([
        { id: 8, text: JSON.stringify({ place: "Bogor", note: "é".repeat(100) }) },
        { id: 9, error: { name: "Error", message: "HTTP 404" } },
      ]),
    );
    expect(answers[2]).toMatchObject({ id: 7, error: { name: expect.stringMatching(/Timeout|Abort/) } });
  });

  it("stops reading a request the page cancels, and only that one", async () => {
    const { answers, send } = worker();
    seen.delete("stall");
    send({ id: 1, url: `${base}/stall/cancelled`, ...opts });
    await expect.poll(() => seen.has("stall")).toBe(true);
    send({ id: 2, cancel: true }); // not being read: nothing happens
    send({ id: 1, cancel: true });
    await seen.get("stall")!.closed;
    await expect.poll(() => answers).toEqual([{ id: 1, error: { name: "AbortError", message: expect.any(String) } }]);
    send({ id: 1, cancel: true }); // answered already: nothing happens
    send({ id: 3, url: `${base}/ok`, ...opts });
    await expect.poll(() => answers.length).toBe(2);
    expect(answers[1]).toMatchObject({ id: 3, text: expect.stringContaining("Bogor") });
  });
});

describe("the page's requests to outside services", () => {
  // Each stops an endless answer past its bound and hangs up.
  it.each([
    ["the bounded reader itself", () => fetchBoundedText(`${base}/endless`, opts)],
    ["the prayer calendar", () => fetchPrayerMonth(prayerMonthUrl(`${base}/endless`, 2026, 12, -6.2, 106.8))],
    ["the weather forecast", () => fetchWeather(`${base}/endless`, -6.2, 106.8)],
    ["the place services", () => getJson(`${base}/endless/reverse`)],
    ["the place estimate of the usage report", () => browserTrackingDeps({} as never).fetchJson(`${base}/endless/`, 6000)],
  ])("%s", async (_, call) => {
    seen.delete("endless");
    await expect(call()).rejects.toThrow(TOO_LARGE_MESSAGE);
    const log = seen.get("endless")!;
    await log.closed; // the server sees the connection go
    // what was sent is what the pipes held when the reader gave up
    expect(log.sent).toBeLessThan(16 * 1024 * 1024);
  });
});
