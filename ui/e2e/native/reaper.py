#!/usr/bin/python3
# Runs the program named by TARNEL_REAPED as this process's child, as the
# reaper of every process it leaves behind: whatever daemonizes under it
# (forks twice, starts a session of its own) is handed to this process when
# its parent ends, not to init. A SIGTERM or SIGINT is passed on to the
# program. Once the program has ended, waits until nothing it started is
# left, or TARNEL_REAPER_WAIT_S passed, then writes what is left (pid, name,
# command line) as JSON to TARNEL_REAPER_REPORT, ends it all and exits with
# the program's code.
import ctypes
import json
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("reaper: prctl: " + os.strerror(ctypes.get_errno()))

program = os.environ.pop("TARNEL_REAPED")
report = os.environ.pop("TARNEL_REAPER_REPORT")
wait_s = float(os.environ.pop("TARNEL_REAPER_WAIT_S", "60"))

child = os.fork()
if child == 0:
    os.execv(program, [program])

def pass_on(sig, _frame):
    try:
        os.kill(child, sig)
    except ProcessLookupError:
        pass


for sig in (signal.SIGTERM, signal.SIGINT):
    signal.signal(sig, pass_on)


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def descendants():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] == "Z":
            continue
        parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [os.getpid()]
    while todo:
        for pid in parents.get(todo.pop(), []):
            found.append(pid)
            todo.append(pid)
    return found


def described(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            line = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return None
    return {"pid": pid, "name": name, "cmdline": line}


while True:
    try:
        _, status = os.waitpid(child, 0)
        break
    except InterruptedError:
        continue
code = os.waitstatus_to_exitcode(status)

deadline = time.monotonic() + wait_s
left = descendants()
while left and time.monotonic() < deadline:
    time.sleep(0.05)
    reap()
    left = descendants()
with open(report + ".tmp", "w") as f:
    json.dump([d for d in map(described, left) if d], f)
os.rename(report + ".tmp", report)
for pid in left:
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
time.sleep(0.1)
reap()
sys.exit(code if code >= 0 else 128 - code)
