// What a running page holds, as WebKit's remote inspector sees it: the
// engine's own split of the web process's memory (its JavaScript heap, JIT
// code, images, layers and the rest), the page's elements, and a heap
// snapshot counted by class. A measurement's probe: the executable starts
// with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port> (`inspectorEnv`), and
// each `inspectPage` connects, reads and goes, so that no inspector stays
// attached between readings to keep what it was shown. Node 20 has its
// WebSocket behind --experimental-websocket (NODE_OPTIONS).
import { writeFile } from "node:fs/promises";
import { createServer } from "node:net";

export interface PageMemory {
  /** bytes per category of WebKit's resource usage (javascript, jit, images, layers, page, other), after a full collection */
  categories: Record<string, number>;
  /** elements in the document */
  elements: number;
  /** the heap snapshot's cells by class: count and bytes */
  classes: Map<string, { count: number; size: number }>;
  /** updates that React's hook queues hold unprocessed: all of them, and the most on one queue */
  pendingUpdates: { total: number; most: number };
}

/** A loopback port that nothing listens on now. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

export const inspectorEnv = (port: number) => ({ WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` });

const TIMEOUT_MS = 60_000;

// The first inspectable page whose address ends with `page` (the inspector's
// own list names each by title and address).
async function targetPath(port: number, page: string): Promise<string> {
  const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
  for (const row of html.split("<tr>")) {
    const url = /class="targeturl">([^<]*)</.exec(row)?.[1];
    const socket = /ws=' \+ window\.location\.host \+ '([^']+)'/.exec(row)?.[1];
    if (url?.endsWith(page) && socket) return socket;
  }
  throw new Error(`no inspectable page ${page} on port ${port}`);
}

/**
 * Reads what the page at an address ending with `page` holds, after a full
 * collection; with `snapshotFile`, the heap snapshot is also written there.
 */
export async function inspectPage(port: number, page = "/index.html", snapshotFile?: string): Promise<PageMemory> {
  if (typeof WebSocket === "undefined") throw new Error("the inspector's probe needs NODE_OPTIONS=--experimental-websocket");
  const ws = new WebSocket(`ws://127.0.0.1:${port}${await targetPath(port, page)}`);
  let target: string | undefined;
  let next = 0;
  const waiting = new Map<number, (r: { result?: Record<string, unknown>; error?: { message: string } }) => void>();
  const categories: Record<string, number>[] = [];
  let closed = false;
  const targetReady = new Promise<void>((resolve, reject) => {
    ws.onerror = () => reject(new Error(`the inspector on port ${port} refused the connection`));
    // Closed (or timed out): every wait ends with an error, none hangs.
    ws.onclose = () => {
      closed = true;
      reject(new Error("the inspector closed the connection"));
      for (const answer of waiting.values()) answer({ error: { message: "the inspector closed the connection" } });
    };
    ws.onmessage = (e) => {
      const m = JSON.parse(String(e.data));
      if (m.method === "Target.targetCreated" && !target) {
        target = m.params.targetInfo.targetId as string;
        resolve();
      } else if (m.method === "Target.dispatchMessageFromTarget") {
        const inner = JSON.parse(m.params.message);
        if (inner.id !== undefined) waiting.get(inner.id)?.(inner);
        else if (inner.method === "Memory.trackingUpdate")
          categories.push(Object.fromEntries(inner.params.event.categories.map((c: { type: string; size: number }) => [c.type, c.size])));
      }
    };
  });
  // A message to the page's own target, answered through the page connection.
  const call = (method: string, params: Record<string, unknown> = {}) =>
    new Promise<Record<string, unknown>>((resolve, reject) => {
      const id = ++next;
      waiting.set(id, (r) => (r.error ? reject(new Error(`${method}: ${r.error.message}`)) : resolve(r.result ?? {})));
      ws.send(JSON.stringify({ id, method: "Target.sendMessageToTarget", params: { targetId: target, message: JSON.stringify({ id, method, params }) } }));
    });
  const timer = setTimeout(() => ws.close(), TIMEOUT_MS);
  try {
    await targetReady;
    const evaluated = await call("Runtime.evaluate", { expression: "document.getElementsByTagName('*').length", returnByValue: true });
    const elements = Number((evaluated.result as { value: unknown }).value);
    // The snapshot collects fully first; the categories read after it.
    const data = String((await call("Heap.snapshot")).snapshotData);
    if (snapshotFile) await writeFile(snapshotFile, data);
    const snapshot = JSON.parse(data) as Snapshot;
    const before = categories.length;
    await call("Memory.startTracking");
    while (categories.length === before) {
      if (closed) throw new Error("the inspector closed the connection before the memory was read");
      await new Promise((r) => setTimeout(r, 100));
    }
    await call("Memory.stopTracking");
    const classes = new Map<string, { count: number; size: number }>();
    // a cell is four numbers: id, size, class, flags
    for (let i = 0; i + 3 < snapshot.nodes.length; i += 4) {
      const name = snapshot.nodeClassNames[snapshot.nodes[i + 2]];
      const c = classes.get(name) ?? { count: 0, size: 0 };
      c.count++;
      c.size += snapshot.nodes[i + 1];
      classes.set(name, c);
    }
    return { categories: categories[before], elements, classes, pendingUpdates: pendingUpdates(snapshot) };
  } finally {
    clearTimeout(timer);
    ws.close();
  }
}

interface Snapshot {
  nodes: number[];
  nodeClassNames: string[];
  edges: number[];
  edgeTypes: string[];
  edgeNames: string[];
}

// React keeps a hook's updates on a ring (`queue.pending`, linked by `next`)
// until the component renders: a ring that grows while nothing renders is a
// setter called again and again with the state it already has. A queue is
// the object with both `pending` and `lastRenderedState`.
function pendingUpdates(s: Snapshot): { total: number; most: number } {
  const property = s.edgeTypes.indexOf("Property");
  const wanted = new Map(["pending", "lastRenderedState", "next"].map((n) => [s.edgeNames.indexOf(n), n]));
  const pending = new Map<number, number>();
  const rendered = new Set<number>();
  const next = new Map<number, number>();
  // an edge is four numbers: from, to, type, name (or index)
  for (let i = 0; i + 3 < s.edges.length; i += 4) {
    if (s.edges[i + 2] !== property) continue;
    const name = wanted.get(s.edges[i + 3]);
    if (name === "pending") pending.set(s.edges[i], s.edges[i + 1]);
    else if (name === "lastRenderedState") rendered.add(s.edges[i]);
    else if (name === "next") next.set(s.edges[i], s.edges[i + 1]);
  }
  let total = 0;
  let most = 0;
  for (const [queue, last] of pending) {
    if (!rendered.has(queue)) continue;
    let count = 1;
    for (let u = next.get(last); u !== undefined && u !== last && count <= next.size; u = next.get(u)) count++;
    total += count;
    most = Math.max(most, count);
  }
  return { total, most };
}

/** The classes whose cells grew most in count from `a` to `b`, as lines. */
export function classGrowth(a: PageMemory, b: PageMemory, top = 12): string[] {
  const names = new Set([...a.classes.keys(), ...b.classes.keys()]);
  return [...names]
    .map((name) => {
      const x = a.classes.get(name) ?? { count: 0, size: 0 };
      const y = b.classes.get(name) ?? { count: 0, size: 0 };
      return { name, count: y.count - x.count, size: y.size - x.size, now: y.count };
    })
    .sort((p, q) => q.size - p.size)
    .slice(0, top)
    .map((g) => `${g.name}: ${g.count >= 0 ? "+" : ""}${g.count} cells (${g.now} now), ${(g.size / 1024).toFixed(1)} kB`);
}
