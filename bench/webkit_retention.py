#!/usr/bin/env python3
"""What WebKitGTK keeps of what a page mounts and removes, in the bare ruler
window (bench/ruler_window) with the engine settings the tarnel gives its web
processes, each case in a window and on an X server of its own (with
xcompmgr), all cases side by side.

Each cycle mounts a tree of about 120 elements (rows of text and small SVGs
in a rounded box) with the case's one construct in it, waits 20 frames,
removes it and makes garbage enough for a collection. The cases: the tree
alone; with eight tiles drawn with the glass's backdrop filter, the same
three times as tall with the glass field's filter, and one text field with
the field's filter; with the eight tiles as composited layers without it;
with a worker started, answered and ended; with eight of its texts faded
in by Web Animations, cancelled once finished as the motion library cancels
its own, their timeline kept or let go (the page lets it go); with a
short sound played to its end through a new audio element, the element
dropped as it is or emptied first (the charging sound is emptied); and with
the notice's sound, a buffer of 1.83 s played through Web Audio as the tarnel
plays it, while the tree is shown or before it is mounted; and with the
notice's entrance and exit (blur, scale, fade and width) set a frame at a
time as the page's motion runs, with that sound and its context resting 3 s
after it as the tarnel's does, or without it for as long; the sounds on a
PulseAudio daemon of the run's own with a null sink. Printed per
case: the growth of the web process a cycle (the line through a reading after
every cycle after the warm-up) and its lowest reading in the first and last
fifth.

    bench/webkit_retention.py build/release [cycles] [warm-up] [case,...]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

from bridge_bench import start_xvfb, web_processes

# The tarnel's engine settings for its web processes (docs/engine-notes.md).
ENGINE = {
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1",
    "GLIBC_TUNABLES": "glibc.malloc.trim_threshold=131072:glibc.malloc.mmap_threshold=131072:glibc.malloc.arena_max=2",
    "JSC_useGenerationalGC": "0",
    "JSC_numberOfGCMarkers": "1",
    "JSC_useDFGJIT": "0",
}


def tiles(style, height=50):
    return "".join('<div style="position:absolute;left:%dpx;top:%dpx;width:50px;height:%dpx;border-radius:12px;'
                   'background:rgba(255,255,255,.08);%s"></div>' % (10 + 60 * i, 160 - height, height, style) for i in range(8))


GLASS = "backdrop-filter:blur(2px) saturate(190%) brightness(1.06)"
FIELD = "backdrop-filter:blur(18px) saturate(170%)"


# Each case: markup added to the tree, or (for the worker) a script step.
CASES = {
    "plain": "",
    "backdrop": tiles(GLASS),
    "backdrop-large": tiles(FIELD, 150),
    "backdrop-field": '<textarea style="position:absolute;left:10px;top:80px;width:300px;height:60px;resize:none;'
                      'border:none;border-radius:18px;padding:10px 12px;color:#fff;background:rgba(255,255,255,.06);'
                      '%s">sea and sand</textarea>' % FIELD,
    "layers": tiles("will-change:transform"),
    "worker": "",
    "animations": "",
    "animations-released": "",
    "audio": "",
    "audio-released": "",
    "web-audio": "",
    "web-audio-apart": "",
    "motion": "",
    "motion-sound": "",
}

PAGE = r"""
(() => {
  document.body.style.cssText = 'margin:0;background:#223';
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const rows = Array.from({ length: 12 }, (_, r) =>
    '<div style="display:flex;gap:6px;padding:2px 8px">' +
    Array.from({ length: 8 }, (_, c) => '<span>item ' + r + '.' + c + '</span>').join('') +
    '<svg width="12" height="12"><path d="M1 1 L11 6 L1 11 Z" fill="currentColor"/></svg></div>').join('');
  const worker = () => new Promise((resolve) => {
    const url = URL.createObjectURL(new Blob(['onmessage = (e) => postMessage(e.data)']));
    const w = new Worker(url);
    w.onmessage = () => { w.terminate(); URL.revokeObjectURL(url); resolve(); };
    w.postMessage(1);
  });
  /* Eight texts faded in, each animation cancelled once finished; `release` lets go of its timeline too. */
  const fade = (root, release) => Promise.all([...root.querySelectorAll('span')].slice(0, 8).map((span) => {
    const a = span.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 200 });
    return a.finished.then(() => { a.cancel(); if (release) a.timeline = null; });
  }));
  /* A quarter of a second of a quiet tone, as a WAV file in a blob. */
  const sound = (() => {
    const rate = 44100, n = rate / 4, b = new ArrayBuffer(44 + n * 2), v = new DataView(b);
    const put = (at, s) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
    put(0, 'RIFF'); v.setUint32(4, 36 + n * 2, true); put(8, 'WAVEfmt '); v.setUint32(16, 16, true);
    v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, rate, true); v.setUint32(28, rate * 2, true);
    v.setUint16(32, 2, true); v.setUint16(34, 16, true); put(36, 'data'); v.setUint32(40, n * 2, true);
    for (let i = 0; i < n; i++) v.setInt16(44 + i * 2, Math.sin(i / 20) * 3000, true);
    return URL.createObjectURL(new Blob([b], { type: 'audio/wav' }));
  })();
  /* Played to its end by a new element, which is dropped, or emptied first when `release`. */
  const play = (release) => new Promise((resolve) => {
    const a = new Audio(sound);
    const ended = () => { if (release) { a.removeAttribute('src'); a.load(); } resolve(); };
    a.onended = ended;
    a.onerror = ended;
    a.play().catch(ended);
  });
  /* The notice's sound as the tarnel plays it: a stereo buffer of 1.83 s made
     once, played to its end through a new source and gain node in one
     context, which rests in between. */
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  let context = null, tone = null;
  const playBuffer = async (restMs = 0) => {
    if (!context) {
      context = new AudioContext();
      const n = Math.round(context.sampleRate * 1.83);
      tone = context.createBuffer(2, n, context.sampleRate);
      for (let c = 0; c < 2; c++) { const d = tone.getChannelData(c); for (let i = 0; i < n; i++) d[i] = Math.sin(i / 20) * 0.05; }
    }
    await context.resume();
    if (context.state !== 'running') throw new Error('the audio context did not run');
    await new Promise((resolve) => {
      const source = context.createBufferSource(), gain = context.createGain();
      source.buffer = tone;
      gain.gain.value = 0.9;
      source.connect(gain);
      gain.connect(context.destination);
      source.onended = () => { source.disconnect(); gain.disconnect(); resolve(); };
      source.start();
    });
    if (restMs) await pause(restMs);
    await context.suspend();
  };
  /* Styles set a frame at a time for `ms`, as the motion library runs on the page's frames. */
  const tween = async (ms, apply) => {
    const t0 = performance.now();
    for (let t = 0; ; await frame()) {
      t = Math.min(1, (performance.now() - t0) / ms);
      apply(t);
      if (t === 1) return;
    }
  };
  /* The notice's entrance (its blur, scale, fade and width), 2.85 s shown, and its exit. */
  const noticeMotion = async (root) => {
    const from = 180 + Math.random() * 20;
    await tween(350, (t) => {
      const e = 1 - Math.pow(1 - t, 3);
      root.style.filter = t < 1 ? 'blur(' + (12 * (1 - e)).toFixed(3) + 'px)' : 'none';
      root.style.transform = 'scale(' + (0.78 + 0.22 * e).toFixed(4) + ')';
      root.style.opacity = String(e);
      root.style.width = (from + (520 - from) * e).toFixed(2) + 'px';
    });
    await pause(2850);
    await tween(100, (t) => {
      root.style.filter = 'blur(' + (10 * t).toFixed(3) + 'px)';
      root.style.transform = 'scale(' + (1 - 0.2 * t).toFixed(4) + ')';
      root.style.opacity = String(1 - t);
    });
  };
  window.cycle = async (extra, step) => {
    if (step === 'web-audio-apart') await playBuffer();
    const garbage = [];
    for (let i = 0; i < 100000; i++) garbage.push({ a: i, b: [i, i + 1] });
    const root = document.createElement('div');
    root.style.cssText = 'position:absolute;left:20px;top:10px;width:520px;height:170px;border-radius:24px;' +
      'background:rgba(20,20,30,.6);color:#fff;font:13px sans-serif;overflow:hidden';
    root.innerHTML = extra + rows;
    document.body.appendChild(root);
    if (step === 'worker') await worker();
    if (step.startsWith('animations')) await fade(root, step === 'animations-released');
    if (step.startsWith('audio')) await play(step === 'audio-released');
    if (step === 'web-audio') await playBuffer();
    /* With the sound, its context rests 3 s after it as the tarnel's does; without, the cycle takes as long. */
    let rest = null;
    if (step.startsWith('motion')) {
      rest = step === 'motion-sound' ? playBuffer(3000) : pause(4830);
      await noticeMotion(root);
    }
    for (let f = 0; f < 20; f++) await frame();
    root.remove();
    await rest;
    await frame();
    return garbage.length;
  };
  return true;
})()
"""


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


class Case:
    """One ruler window on its own X server, driven a cycle at a time."""

    def __init__(self, ruler, name, sound_server):
        self.name = name
        self.readings = []
        xvfb, display = start_xvfb()
        # Ended by close(), the last started first; also when the case does
        # not start, so that no X server outlives the run.
        self.processes = [xvfb]
        try:
            env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1", PULSE_SERVER=sound_server,
                       **ENGINE)
            self.processes.append(subprocess.Popen(["xcompmgr"], env=env, stderr=subprocess.DEVNULL))
            self.ruler = subprocess.Popen([ruler, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                          text=True)
            self.processes.append(self.ruler)
            if not json.loads(self.ruler.stdout.readline()).get("ready"):
                raise RuntimeError("%s: the ruler window did not load" % name)
            self.ask(" ".join(PAGE.split("\n")))
            webs = web_processes(self.ruler.pid)
            if not webs:
                raise RuntimeError("%s: no web process" % name)
            self.web = webs[0]
        except BaseException:
            self.close()
            raise

    def ask(self, expression):
        self.ruler.stdin.write(expression + "\n")
        self.ruler.stdin.flush()
        answer = json.loads(self.ruler.stdout.readline())
        if isinstance(answer, dict) and answer.get("error"):
            raise RuntimeError("%s: the page's script failed" % self.name)
        return answer

    def cycle(self, keep):
        self.ask("window.cycle(%s, %s)" % (json.dumps(CASES[self.name]), json.dumps(self.name)))
        if keep:
            self.readings.append(rss_kib(self.web))

    def close(self):
        for p in reversed(self.processes):
            p.terminate()
            p.wait()


def start_sound_server(folder):
    """A PulseAudio daemon of the run's own with a null sink, and its address."""
    socket = os.path.join(folder, "sound")
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder)
    server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--log-target=stderr", "--log-level=error", "-L", "module-null-sink sink_name=bench",
                               "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    address = "unix:" + socket
    deadline = time.monotonic() + 30
    while subprocess.run(["pactl", "info"], env=dict(env, PULSE_SERVER=address), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL).returncode != 0:
        if server.poll() is not None or time.monotonic() > deadline:
            server.kill()
            server.wait()
            raise RuntimeError("the sound server did not start")
        time.sleep(0.1)
    return server, address


def summary(name, ys):
    n = len(ys)
    mx, my = (n - 1) / 2, sum(ys) / n
    slope = sum((x - mx) * (y - my) for x, y in enumerate(ys)) / sum((x - mx) ** 2 for x in range(n))
    fifth = max(1, n // 5)
    return "%-20s %+7.1f kB a cycle   lowest reading %.1f -> %.1f MiB" % (
        name, slope, min(ys[:fifth]) / 1024, min(ys[-fifth:]) / 1024)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ruler = os.path.join(sys.argv[1], "bench", "ruler_window")
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    warm = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    names = sys.argv[4].split(",") if len(sys.argv) > 4 else list(CASES)
    for name in names:
        if name not in CASES:
            sys.exit("no case %s; the cases are %s" % (name, ", ".join(CASES)))
    cases = []
    folder = tempfile.TemporaryDirectory(prefix="tarnel-retention-")
    sound, address = start_sound_server(folder.name)
    try:
        for name in names:
            cases.append(Case(ruler, name, address))
        start = time.monotonic()
        # A cycle of each case in turn, so that the machine's load falls on all alike.
        for i in range(warm + cycles):
            for case in cases:
                case.cycle(i >= warm)
        print("%d cycles after %d, %.0f s" % (cycles, warm, time.monotonic() - start))
        for case in cases:
            print(summary(case.name, case.readings))
    finally:
        for case in cases:
            case.close()
        sound.terminate()
        sound.wait()
        folder.cleanup()


if __name__ == "__main__":
    main()
