#!/usr/bin/env python3
"""How long an inline command waits while the page downloads: the real
executable under a private Xvfb, a local HTTP server answering every GET
with BODY_MIB MiB of text, and a page that posts DOWNLOADS `http_request`
calls at once and then times one awaited `greet` after another until every
download has answered. Printed: the greets' latency (median, 90th
percentile, worst), when the worst greet was posted and how many downloads
had been answered then and by its answer, the time until all
downloads answered, the CPU the main threads of the native process and of
the page's web process used meanwhile, the native process's peak memory, and
beside it the same greets timed with no download running (the ruler of this
run).

    bench/download_stall_bench.py build/release/tarnel [downloads] [MiB]
"""
import http.server
import os
import socketserver
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bridge_bench import loadavg, open_page, main_thread_cpu_ns, private_home, quantile, start_xvfb, web_processes  # noqa: E402

DOWNLOADS = 200
BODY_MIB = 8

PAGE_JS = """(window.__dlResult = null, new Promise((resolve) => {
  const bridge = window.__TARNEL_BRIDGE__, original = bridge.receive, pending = new Map();
  bridge.receive = (m) => {
    const msg = typeof m === "string" ? JSON.parse(m) : m;
    if (msg.kind === "reply" && pending.has(msg.id)) { const done = pending.get(msg.id); pending.delete(msg.id); done(msg); }
    else original(m);
  };
  let id = 1900000000 + Math.floor(Math.random() * 1000000);
  const call = (cmd, args) => new Promise((done) => {
    const i = id++;
    pending.set(i, done);
    window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify({ id: i, cmd, args }));
  });
  const t0 = performance.now();
  let left = %(downloads)d, failed = 0, bytes = 0, allDone = 0;
  for (let i = 0; i < %(downloads)d; i++)
    call("http_request", { url: "%(url)s?" + i }).then((msg) => {
      if (!msg.ok) failed++; else bytes += msg.value.length;
      if (--left === 0) allDone = performance.now() - t0;
    });
  const greets = [];
  let worst = { wait: -1 };
  (async () => {
    while (left > 0 || greets.length < 20) {
      const g0 = performance.now(), leftAtStart = left;
      await call("greet", { name: "bench" });
      greets.push(performance.now() - g0);
      if (performance.now() - g0 >= worst.wait)
        worst = { wait: performance.now() - g0, start: g0 - t0, before: %(downloads)d - leftAtStart, after: %(downloads)d - left };
      if (left === 0 && greets.length >= 20) break;
      await new Promise((r) => setTimeout(r, 5));
    }
    bridge.receive = original;
    resolve({ greets, allDone, failed, bytes, worst });
  })();
}).then((r) => { window.__dlResult = r; }), true)"""

QUIET_JS = PAGE_JS.replace("%(downloads)d", "0")


class Body(http.server.BaseHTTPRequestHandler):
    body = b""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def peak_memory(pid):
    """The process's peak resident memory, as the kernel reports it."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return " ".join(line.split()[1:])
    return "unknown"


def run(page, js):
    """Starts the page's run and polls for its result (a single evaluation
    would outlast the automation's time limit)."""
    page.js(js)
    deadline = time.time() + 600
    while time.time() < deadline:
        result = page.js("window.__dlResult")
        if result:
            return result
        time.sleep(0.5)
    raise RuntimeError("the page's run did not end")


def summary(values):
    return "median %.1f  p90 %.1f  worst %.1f ms (%d greets)" % (
        quantile(values, 0.5), quantile(values, 0.9), max(values), len(values))


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/tarnel")
    downloads = int(sys.argv[2]) if len(sys.argv) > 2 else DOWNLOADS
    mib = int(sys.argv[3]) if len(sys.argv) > 3 else BODY_MIB
    Body.body = (b"tarnel download stall bench\n" * (mib * 1024 * 1024 // 28 + 1))[: mib * 1024 * 1024]
    server = Server(("127.0.0.1", 0), Body)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/body" % server.server_address[1]
    home, env = private_home()
    xvfb, env["DISPLAY"] = start_xvfb()
    proc = None
    try:
        proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        page = open_page(env)
        load_before = loadavg()
        quiet = run(page, QUIET_JS % {"url": url})
        pages = web_processes(proc.pid)
        cpu0 = [main_thread_cpu_ns(p) for p in [proc.pid] + pages]
        busy = run(page, PAGE_JS % {"url": url, "downloads": downloads})
        cpu = [(main_thread_cpu_ns(p) - c) / 1e9 for p, c in zip([proc.pid] + pages, cpu0)]
        print("%d downloads of %d MiB from a local server (load average %s, after %s)"
              % (downloads, mib, load_before, loadavg()))
        print("  greet, nothing downloading:   %s" % summary(quiet["greets"]))
        print("  greet, during the downloads:  %s" % summary(busy["greets"]))
        print("  all downloads answered after %.1f s (%d failed, %.0f MiB of text)"
              % (busy["allDone"] / 1000.0, busy["failed"], busy["bytes"] / 1048576.0))
        w = busy["worst"]
        print("  the worst greet was posted %.1f s in, with %d downloads answered, and answered with %d answered"
              % (w["start"] / 1000.0, w["before"], w["after"]))
        print("  main thread CPU meanwhile: native %.1f s, busiest web process %.1f s; native peak memory %s"
              % (cpu[0], max(cpu[1:] or [0.0]), peak_memory(proc.pid)))
    finally:
        if proc:
            proc.kill()
            proc.wait(10)
        xvfb.kill()
        xvfb.wait(10)
        server.shutdown()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
