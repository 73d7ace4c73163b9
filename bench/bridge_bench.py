#!/usr/bin/env python3
"""Page bridge figures of the real executable under Xvfb: the awaited round
trip of a no-op command beside the ruler's (bench/ruler_window: a bare
WebKitGTK window that echoes a posted message back through an evaluated
script, the least a native round trip can cost), and the rate of native
events a page takes.

Both programs run at once on one private Xvfb and take turns: each round
times a batch of calls in the tarnel and a batch of echoes in the ruler, the
order swapped every round, so that both see the same machine. Printed: the
median time per call over the rounds with its spread (interquartile range
and extremes), the ratio of the medians and the median and spread of the
rounds' own ratios, with the load average before and after; then the CPU
one call costs the main threads of the native process and of the page's web
process, beside the ruler's (a figure a loaded machine inflates less).

    bench/bridge_bench.py build/release/tarnel [rounds] [calls per round]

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

ROUNDS = 40
CALLS = 200
WARM_UP_ROUNDS = 2
EVENTS = 20000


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


class Ruler:
    """The ruler window in serve mode: one expression a line, one value a line."""

    def __init__(self, path, env):
        self.proc = subprocess.Popen([path, "--serve"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        if json.loads(self.proc.stdout.readline() or "{}").get("ready") is not True:
            raise RuntimeError("the ruler window did not load")

    def js(self, expression):
        self.proc.stdin.write(" ".join(expression.split("\n")) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the ruler window ended")
        return json.loads(line)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)


# The page's side of a call as the bridge makes it: the JSON text posted, the
# reply taken where the bridge's receiver gets it. `__benchCalls(cmd, args, n)`
# resolves with the mean time of one awaited call in ms. (No line comments:
# the ruler takes an expression on one line.)
PAGE_SETUP_JS = """(() => {
  window.__benchCalls = async (cmd, args, n) => {
    const bridge = window.__TARNEL_BRIDGE__, original = bridge.receive, pending = new Map();
    bridge.receive = (m) => {
      const msg = typeof m === "string" ? JSON.parse(m) : m;
      if (msg.kind === "reply" && pending.has(msg.id)) { const done = pending.get(msg.id); pending.delete(msg.id); done(); }
      else original(m);
    };
    let id = window.__benchId || 1800000000;
    const call = () => new Promise((resolve) => {
      const i = id++;
      pending.set(i, resolve);
      window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify({ id: i, cmd, args }));
    });
    try {
      const t0 = performance.now();
      for (let i = 0; i < n; i++) await call();
      return (performance.now() - t0) / n;
    } finally {
      window.__benchId = id;
      bridge.receive = original;
    }
  };
  return true;
})()"""

# The same loop in the ruler: the same message out, its echo back.
RULER_SETUP_JS = """(() => {
  const pending = new Map();
  window.__echo = (text) => { const m = JSON.parse(text); const done = pending.get(m.id); pending.delete(m.id); done(); };
  let id = 1800000000;
  const call = (cmd, args) => new Promise((resolve) => {
    const i = id++;
    pending.set(i, resolve);
    window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ id: i, cmd, args }));
  });
  window.__benchCalls = async (cmd, args, n) => {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) await call(cmd, args);
    return (performance.now() - t0) / n;
  };
  return true;
})()"""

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

GREET = ("greet", {"name": "bench"})
UNLISTEN = ("plugin:event|unlisten", {"event": "bench-none"})


def calls_js(command, n):
    return "window.__benchCalls(%s, %s, %d)" % (json.dumps(command[0]), json.dumps(command[1]), n)


def main_thread_cpu_ns(pid):
    """CPU time of a process's main thread, in ns (0 once it is gone)."""
    try:
        with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
            return int(f.read().split()[0])
    except OSError:
        return 0


def web_processes(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = [int(c) for c in f.read().split()]
    except OSError:
        return []
    found = []
    for child in children:
        try:
            with open("/proc/%d/comm" % child) as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(child)
        except OSError:
            pass
    return found


class MainThreads:
    """The main-thread CPU a batch of calls costs the native process and the
    page's web process (the busiest of them): a figure that waiting for a
    busy machine's cores does not inflate, as it does the round trip's."""

    def __init__(self, pid):
        self.pid = pid

    def measure(self, run, calls):
        pages = web_processes(self.pid)
        before = [main_thread_cpu_ns(p) for p in [self.pid] + pages]
        value = run()
        after = [main_thread_cpu_ns(p) for p in [self.pid] + pages]
        used = [(a - b) / 1000.0 / calls for a, b in zip(after, before)]
        return value, used[0], max(used[1:] or [0.0])


def quantile(values, q):
    values = sorted(values)
    at = (len(values) - 1) * q
    low = int(at)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (at - low)


def median(values):
    return quantile(values, 0.5)


def spread(values, digits=3):
    f = "%%.%df" % digits
    return ("median " + f + "  IQR " + f + "-" + f + "  range " + f + "-" + f) % (
        median(values), quantile(values, 0.25), quantile(values, 0.75), min(values), max(values))


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def private_home():
    home = tempfile.mkdtemp(prefix="tarnel-bench-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "GDK_BACKEND": "x11",
           "NO_AT_BRIDGE": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
           "TARNEL_AUTOMATION_SOCKET": os.path.join(home, "auto.sock")}
    for name in ("config", "data", "cache", "runtime"):
        os.makedirs(os.path.join(home, name), mode=0o700)
        env["XDG_%s_%s" % (name.upper(), "HOME" if name != "runtime" else "DIR")] = os.path.join(home, name)
    return home, env


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    if not display:
        raise RuntimeError("Xvfb did not start")
    return server, ":" + display


def open_page(env):
    """The automation connection to the started program's page, once its
    bridge is loaded and its own start-up calls settled."""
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
    return page


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/tarnel")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else ROUNDS
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else CALLS
    ruler_path = os.path.join(os.path.dirname(exe), "bench", "ruler_window")
    if not os.access(ruler_path, os.X_OK):
        raise SystemExit("no ruler window at " + ruler_path)
    home, env = private_home()
    xvfb, env["DISPLAY"] = start_xvfb()
    proc = ruler = None
    try:
        proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        ruler = Ruler(ruler_path, env)
        page = open_page(env)
        page.js(PAGE_SETUP_JS)
        ruler.js(RULER_SETUP_JS)

        ours, theirs = MainThreads(proc.pid), MainThreads(ruler.proc.pid)
        load_before = loadavg()
        figures = {name: [] for name in ("greet", "shell", "echo")}
        for r in range(-WARM_UP_ROUNDS, rounds):
            # The two compared batches run back to back, in either order.
            turns = [("greet", lambda: ours.measure(lambda: page.js(calls_js(GREET, calls)), calls)),
                     ("echo", lambda: theirs.measure(lambda: ruler.js(calls_js(GREET, calls)), calls))]
            if r % 2:
                turns.reverse()
            turns.append(("shell", lambda: ours.measure(lambda: page.js(calls_js(UNLISTEN, calls)), calls)))
            for name, run in turns:
                figure = run()
                if r >= 0:
                    figures[name].append(figure)
        load_after = loadavg()
        ms = lambda name: [f[0] for f in figures[name]]
        greet, shell, echo = ms("greet"), ms("shell"), ms("echo")

        print("round trips: %d rounds of %d calls each, the tarnel and the ruler in turn (load average %s, after %s)"
              % (rounds, calls, load_before, load_after))
        print("  awaited no-op command (greet), ms:       %s" % spread(greet))
        print("  awaited shell operation (unlisten), ms:  %s" % spread(shell))
        print("  ruler, bare evaluate-script echo, ms:    %s" % spread(echo))
        ratios = [g / e for g, e in zip(greet, echo)]
        print("  each round's no-op / echo:               %s" % spread(ratios, 2))
        print("  ratio of the medians: %.2fx" % (median(greet) / median(echo)))
        # The rounds' own ratios compare batches run back to back, so a load
        # that comes and goes between rounds cancels out.
        ratio = median(ratios)
        print("  no-op command / ruler echo, median of the rounds: %.2fx (aim under 1.2x: %s)"
              % (ratio, "met" if ratio < 1.2 else "MISSED"))
        native = lambda name: median([f[1] for f in figures[name]])
        web = lambda name: median([f[2] for f in figures[name]])
        print("main-thread CPU per call, median of the rounds, us (native process / page's web process):")
        print("  no-op command (greet):        %6.1f / %6.1f" % (native("greet"), web("greet")))
        print("  shell operation (unlisten):   %6.1f / %6.1f" % (native("shell"), web("shell")))
        print("  ruler echo:                   %6.1f / %6.1f" % (native("echo"), web("echo")))
        print("  no-op command / ruler echo:   %6.2fx / %5.2fx" % (native("greet") / native("echo"), web("greet") / web("echo")))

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
        if ruler:
            ruler.proc.kill()
            ruler.proc.wait(10)
        if proc:
            os.killpg(proc.pid, 15)
            proc.wait(10)
        xvfb.terminate()
        xvfb.wait(10)
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
