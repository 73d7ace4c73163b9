#!/usr/bin/env bash
# Measures the CPU use of the native process over 60 s while the tarnel is
# shown and idle (all of its threads running), under a private Xvfb, and the
# cost of one step of each of the tarnel's periodic threads.
#   scripts/bench-idle-cpu.sh [build-dir] [seconds]
# The build directory must hold the executable `tarnel` and, for the step
# figures, bench/tarnel_steps_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-${TARNEL_BUILD_DIR:-build/release}}"
seconds="${2:-60}"
exe="$build/tarnel"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }

home="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" HOME="$home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
identifier="$(sed -n 's/.*kIdentifier[^"]*"\([^"]*\)".*/\1/p' config/identity.h | head -n1)"
mkdir -p "$XDG_CONFIG_HOME/$identifier"
printf '{"tarnelEnabled": true, "languageChosen": true, "language": "en"}\n' >"$XDG_CONFIG_HOME/$identifier/settings.json"

# A display of our own.
mkfifo "$home/displayfd"
Xvfb -displayfd 4 -screen 0 1280x720x24 -nolisten tcp 4>"$home/displayfd" 2>/dev/null &
pids+=("$!")
read -r -t 10 display <"$home/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1

"$exe" >"$home/log" 2>&1 &
app=$!
pids+=("$app")

ticks() {  # utime + stime of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
children_ticks() {  # the same over the process's descendants (the web processes)
  local sum=0 p
  for p in $(pgrep -P "$1" 2>/dev/null); do
    sum=$((sum + $(ticks "$p") + $(children_ticks "$p")))
  done
  echo "$sum"
}

sleep 10  # start-up and the page's first layout settle
kill -0 "$app" 2>/dev/null || { echo "the executable ended:"; cat "$home/log"; exit 1; }
hz="$(getconf CLK_TCK)"
a0="$(ticks "$app")"; c0="$(children_ticks "$app")"; t0="$(date +%s.%N)"
sleep "$seconds"
a1="$(ticks "$app")"; c1="$(children_ticks "$app")"; t1="$(date +%s.%N)"
awk -v a="$((a1 - a0))" -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
  wall = t1 - t0
  printf "idle over %.1f s: native process %.3f %% of one core; its web processes %.3f %%\n",
         wall, 100 * a / hz / wall, 100 * c / hz / wall
}'
echo "threads of the native process:"
for t in /proc/"$app"/task/*; do
  printf '  %-16s %s ticks\n' "$(cat "$t/comm")" "$(awk '{ print $14 + $15 }' "$t/stat")"
done

if [ -x "$build/bench/tarnel_steps_bench" ]; then
  "$build/bench/tarnel_steps_bench" --benchmark_min_time=0.2s 2>/dev/null | sed -n '/^BM_/p'
fi
