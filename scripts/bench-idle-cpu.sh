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

source scripts/private-session.sh

"$exe" >"$home/log" 2>&1 &
app=$!
pids+=("$app")

# CPU time in ns of every thread of a process (schedstat: time on a CPU).
cpu_ns() {
  local sum=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    sum=$((sum + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0)))
  done
  echo "$sum"
}
descendants() {
  local p
  for p in $(pgrep -P "$1" 2>/dev/null); do echo "$p"; descendants "$p"; done
}
thread_ns() {  # tid, ns, name, context switches (each a wake-up, or a preemption)
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(cut -d' ' -f1 "$t/schedstat")" "$(tr ' ' '_' <"$t/comm")" \
      "$(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$t/status")"
  done
}

sleep 10  # start-up and the page's first layout settle
kill -0 "$app" 2>/dev/null || { echo "the executable ended:"; cat "$home/log"; exit 1; }
thread_ns "$app" >"$home/threads0"
kids="$(descendants "$app")"
sum_kids() { local sum=0 p; for p in $kids; do sum=$((sum + $(cpu_ns "$p"))); done; echo "$sum"; }
a0="$(cpu_ns "$app")"; c0="$(sum_kids)"; t0="$(date +%s%N)"
sleep "$seconds"
a1="$(cpu_ns "$app")"; c1="$(sum_kids)"; t1="$(date +%s%N)"
thread_ns "$app" >"$home/threads1"
awk -v a="$((a1 - a0))" -v c="$((c1 - c0))" -v wall="$((t1 - t0))" 'BEGIN {
  printf "idle over %.1f s: native process %.3f %% of one core; its web processes %.3f %%\n",
         wall / 1e9, 100 * a / wall, 100 * c / wall
}'
echo "per thread of the native process (threads above 0.005 % of one core):"
printf '  %-16s %8s %12s\n' thread "% core" "switches/s"
awk -v wall="$((t1 - t0))" 'NR == FNR { before[$1] = $2; switches[$1] = $4; next }
  ($1 in before) { pct = 100 * ($2 - before[$1]) / wall
    if (pct > 0.005) printf "  %-16s %8.3f %12.1f\n", $3, pct, ($4 - switches[$1]) / (wall / 1e9) }' \
  "$home/threads0" "$home/threads1"

if [ -x "$build/bench/tarnel_steps_bench" ]; then
  "$build/bench/tarnel_steps_bench" --benchmark_min_time=0.2 2>/dev/null | sed -n '/^BM_/p'
fi
