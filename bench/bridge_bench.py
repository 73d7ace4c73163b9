#!/usr/bin/env python3
"""Page bridge figures of the real executable under Xvfb: the awaited round
trip of a no-op command beside the ruler's (bench/ruler_window: a bare
WebKitGTK window that echoes a posted message back through an evaluated
script, the least a native round trip can cost), measured in interleaved
pairs in one run, and the rate of native events a page takes.

    bench/bridge_bench.py build/release/tarnel [pairs]

The ruler is looked for beside the executable, in bench/.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROUND_TRIPS = 3000
EVENTS = 20000
PAIRS = 5


class Automation:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.file = self.sock.makefile("rw")
        self.next_id = 1

    def request(self, body):
        body = dict(body, id=self.next_id)
        self.next_id += 1
        self.file.write(json.dumps(body) + "\n")
        self.file.flush()
        answer = json.loads(self.file.readline())
        if not answer.get("ok"):
            raise RuntimeError(answer.get("error"))
        return answer.get("value")

    def js(self, expression, label="main"):
        return self.request({"label": label, "js": expression})


# The page's side of a call as the bridge makes it: the JSON text posted, the
# reply taken where the bridge's receiver gets it.
ROUND_TRIP_JS = """(async () => {
  const bridge = window.__TARNEL_BRIDGE__, original = bridge.receive, pending = new Map();
  bridge.receive = (m) => {
    const msg = typeof m === "string" ? JSON.parse(m) : m;
    if (msg.kind === "reply" && pending.has(msg.id)) { pending.get(msg.id)(); pending.delete(msg.id); }
    else original(m);
  };
  let id = 1800000000;
  const call = (cmd, args) => new Promise((resolve) => {
    const i = id++;
    pending.set(i, resolve);
    window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify({ id: i, cmd, args }));
  });
  const time = async (cmd, args) => {
    for (let i = 0; i < 200; i++) await call(cmd, args);
    const t0 = performance.now();
    for (let i = 0; i < %(n)d; i++) await call(cmd, args);
    return (performance.now() - t0) / %(n)d;
  };
  const greet = await time("greet", { name: "bench" });
  const shell = await time("plugin:event|unlisten", { event: "bench-none" });
  bridge.receive = original;
  return { greet, shell };
})()""" % {"n": ROUND_TRIPS}

# The same loop in the ruler: the same message out, its echo back.
RULER_JS = """(async () => {
  const pending = new Map();
  window.__echo = (text) => { const m = JSON.parse(text); pending.get(m.id)(); pending.delete(m.id); };
  let id = 1800000000;
  const call = (cmd, args) => new Promise((resolve) => {
    const i = id++;
    pending.set(i, resolve);
    window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ id: i, cmd, args }));
  });
  for (let i = 0; i < 200; i++) await call("greet", { name: "bench" });
  const t0 = performance.now();
  for (let i = 0; i < %(n)d; i++) await call("greet", { name: "bench" });
  return { echo: (performance.now() - t0) / %(n)d };
})()""" % {"n": ROUND_TRIPS}


def ruler_echo(ruler, env, home):
    script = os.path.join(home, "ruler.js")
    with open(script, "w") as f:
        f.write(RULER_JS)
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", ruler, "--script", script], env=env,
                         capture_output=True, text=True, timeout=120)
    lines = [l for l in out.stdout.splitlines() if l.startswith("{")]
    if not lines:
        raise RuntimeError("the ruler gave no figure: " + out.stderr[-500:])
    return json.loads(lines[-1])["echo"]


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2

EVENTS_JS = """new Promise((resolve) => {
  const bridge = window.__TARNEL_BRIDGE__, original = bridge.receive;
  let count = 0, first = 0;
  bridge.receive = (m) => {
    const msg = typeof m === "string" ? JSON.parse(m) : m;
    if (msg.kind !== "event" || msg.event !== "bench-burst") return original(m);
    if (count++ === 0) first = performance.now();
    if (count === %(n)d) {
      bridge.receive = original;
      resolve({ count, ms: performance.now() - first });
    }
  };
  window.__benchReady = true;
})""" % {"n": EVENTS}


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/tarnel")
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else PAIRS
    ruler = os.path.join(os.path.dirname(exe), "bench", "ruler_window")
    if not os.access(ruler, os.X_OK):
        raise SystemExit("no ruler window at " + ruler)
    home = tempfile.mkdtemp(prefix="tarnel-bench-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "GDK_BACKEND": "x11",
           "NO_AT_BRIDGE": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
           "TARNEL_AUTOMATION_SOCKET": os.path.join(home, "auto.sock")}
    for name in ("config", "data", "cache", "runtime"):
        os.makedirs(os.path.join(home, name), mode=0o700)
        env["XDG_%s_%s" % (name.upper(), "HOME" if name != "runtime" else "DIR")] = os.path.join(home, name)
    proc = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", exe], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.time() + 30
        while True:
            try:
                page = Automation(env["TARNEL_AUTOMATION_SOCKET"])
                break
            except OSError:
                if time.time() > deadline:
                    raise RuntimeError("the automation socket did not open")
                time.sleep(0.1)
        while page.js("document.readyState === 'complete' && !!window.__TARNEL_BRIDGE__") is not True:
            time.sleep(0.1)
        time.sleep(1.0)  # let the page's own start-up calls settle

        greet, shell, echo = [], [], []
        for _ in range(pairs):
            trips = page.js(ROUND_TRIP_JS)
            greet.append(trips["greet"])
            shell.append(trips["shell"])
            echo.append(ruler_echo(ruler, env, home))
        runs = lambda v: " ".join("%.3f" % x for x in v)
        print("round trips, median of %d interleaved pairs of %d (each run in brackets):" % (pairs, ROUND_TRIPS))
        print("  awaited no-op command (greet):        %.3f ms  [%s]" % (median(greet), runs(greet)))
        print("  awaited shell operation (unlisten):   %.3f ms  [%s]" % (median(shell), runs(shell)))
        print("  ruler, bare evaluate-script echo:     %.3f ms  [%s]" % (median(echo), runs(echo)))
        ratio = median(greet) / median(echo)
        print("  no-op command / ruler echo: %.2fx (aim under 1.2x: %s)" % (ratio, "met" if ratio < 1.2 else "MISSED"))

        page.js("""new Promise((resolve) => {
          const bridge = window.__TARNEL_BRIDGE__, original = bridge.receive;
          bridge.receive = (m) => { const msg = typeof m === "string" ? JSON.parse(m) : m;
            if (msg.kind === "reply" && msg.id === 1700000000) { bridge.receive = original; resolve(true); } else original(m); };
          window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
            { id: 1700000000, cmd: "plugin:event|listen", args: { event: "bench-burst" } }));
        })""")
        result = {}
        waiter = threading.Thread(target=lambda: result.update(page.js(EVENTS_JS)))
        waiter.start()
        control = Automation(env["TARNEL_AUTOMATION_SOCKET"])
        while control.js("window.__benchReady === true") is not True:
            time.sleep(0.01)
        control.request({"op": "emit", "event": "bench-burst", "payload": [0.1, 0.2, 0.3, 0.4, 0.5],
                         "count": EVENTS})
        waiter.join(120)
        rate = result["count"] / (result["ms"] / 1000.0)
        print("events a page takes from a worker thread:          %.0f events/s (%d in %.0f ms)"
              % (rate, result["count"], result["ms"]))
    finally:
        os.killpg(proc.pid, 15)
        proc.wait(10)
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
