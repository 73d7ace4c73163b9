#!/usr/bin/env python3
"""Image tool figures beside the `vips` command and ImageMagick's `convert`,
on the same generated files in one run: a 24-megapixel photo-like JPEG
converted to PNG and shrunk to half, and the background of a 4-megapixel
picture removed. Each program runs RUNS times in a fresh folder; the best
wall time and the largest peak resident size are reported.

    bench/image_bench.py build/release

ImageMagick has no background removal; its flood fill to transparent from a
corner stands beside ours. libvips has neither: its plain PNG copy of the
same picture is the floor of decoding and encoding it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

RUNS = 3


def run_once(argv, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv[0]} failed: {err}")
    return elapsed, usage.ru_maxrss  # KiB


def measure(argv_for, source, work):
    best, peak = float("inf"), 0
    for i in range(RUNS):
        folder = tempfile.mkdtemp(dir=work)
        src = os.path.join(folder, os.path.basename(source))
        os.symlink(source, src)
        elapsed, rss = run_once(argv_for(src), folder)
        best, peak = min(best, elapsed), max(peak, rss)
        shutil.rmtree(folder)
    return best, peak


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    cli = os.path.abspath(os.path.join(build, "bench", "image_action_cli"))
    work = tempfile.mkdtemp(prefix="tarnel-image-bench-")
    try:
        subprocess.run([cli, "fixtures", work], check=True)
        photo, subject = os.path.join(work, "photo.jpg"), os.path.join(work, "subject.png")
        tasks = [
            ("JPEG to PNG, 6000x4000", photo, {
                "tarnel": lambda s: [cli, "png", s],
                "vips": lambda s: ["vips", "copy", s, "out.png"],
                "convert": lambda s: ["convert", s, "out.png"],
            }),
            ("shrink to half, 6000x4000 JPEG", photo, {
                "tarnel": lambda s: [cli, "shrink", s],
                "vips": lambda s: ["vips", "resize", s, "out.jpg[Q=92]", "0.5", "--kernel", "lanczos3"],
                "convert": lambda s: ["convert", s, "-filter", "Lanczos", "-resize", "50%", "-quality", "92", "out.jpg"],
            }),
            ("background removal, 2000x2000 PNG", subject, {
                "tarnel": lambda s: [cli, "rmbg", s],
                "vips": lambda s: ["vips", "copy", s, "out.png"],
                "convert": lambda s: ["convert", s, "-alpha", "set", "-fuzz", "8%", "-fill", "none",
                                      "-draw", "color 0,0 floodfill", "out.png"],
            }),
        ]
        print(f"best of {RUNS} runs; peak resident size in MiB")
        for name, source, tools in tasks:
            figures = {tool: measure(argv_for, source, work) for tool, argv_for in tools.items()}
            ours_t, ours_m = figures["tarnel"]
            print(f"\n{name}")
            for tool, (t, m) in figures.items():
                ratio = "" if tool == "tarnel" else f"  time x{t / ours_t:.2f} of ours, memory x{m / ours_m:.2f} of ours"
                print(f"  {tool:8} {t:7.3f} s  {m / 1024:7.1f} MiB{ratio}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
