#!/usr/bin/env bash
# The idle cost of the tarnel beside the ruler window (bench/ruler_window: a
# bare WebKitGTK window with an empty page), measured in one run: each runs
# on a private Xvfb of its own, and the two are measured in turn, pair after
# pair, so that both see the same machine. Printed for each: the native
# process's CPU in % of one core, its X server's, and the whole tree's (the
# native process and its web processes), the medians over the pairs and the
# tarnel's ratio to the ruler, and the web processes' share (tree less
# native, taken within each reading). Each process's CPU is its whole: the
# threads and processes that ended count (scripts/process-cpu.sh). Then the
# busiest threads of the tarnel's native process and of its web processes,
# and the cost of one step of each of its periodic threads.
#   scripts/bench-idle-cpu.sh [build-dir] [seconds per measurement] [pairs]
# The build directory must hold `tarnel` and bench/ruler_window (and, for the
# step figures, bench/tarnel_steps_bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-${TARNEL_BUILD_DIR:-build/release}}"
seconds="${2:-20}"
pairs="${3:-5}"
exe="$build/tarnel"
ruler="$build/bench/ruler_window"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }
[ -x "$ruler" ] || { echo "no ruler window at $ruler" >&2; exit 1; }

# The tarnel runs on the private session's display; the ruler gets one of
# its own, so that each X server serves one of them.
source scripts/private-session.sh
tarnel_x="${pids[0]}"
"$exe" >"$home/tarnel.log" 2>&1 &
tarnel_app=$!
pids+=("$tarnel_app")

mkfifo "$home/ruler.fd"
Xvfb -displayfd 4 -screen 0 1280x720x24 -nolisten tcp 4>"$home/ruler.fd" 2>/dev/null &
ruler_x=$!
pids+=("$ruler_x")
read -r -t 10 ruler_display <"$home/ruler.fd" || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$ruler_display" "$ruler" >"$home/ruler.log" 2>&1 &
ruler_app=$!
pids+=("$ruler_app")

# The whole CPU of each process and of the tree, ended threads and
# processes included (cpu_sample, cpu_shares).
source scripts/process-cpu.sh
thread_ns() {  # tid, ns, name, context switches (each a wake-up, or a preemption)
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(cut -d' ' -f1 "$t/schedstat")" "$(tr ' ' '_' <"$t/comm")" \
      "$(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$t/status")"
  done
}
# measure <name>: one measurement of <seconds>, appended to $home/<name>.runs
# as native %, X server %, tree %, web processes % (tree less native).
measure() {
  local app_var="${1}_app" x_var="${1}_x"
  local before after
  before="$(cpu_sample "${!app_var}" "${!x_var}")"
  sleep "$seconds"
  after="$(cpu_sample "${!app_var}" "${!x_var}")"
  cpu_shares "$before" "$after" >>"$home/$1.runs"
}

sleep 10  # start-up and the pages' first layout settle
for name in tarnel ruler; do
  app_var="${name}_app"
  kill -0 "${!app_var}" 2>/dev/null || { echo "$name ended:"; cat "$home/$name.log"; exit 1; }
done

web_threads() {  # the threads of the tarnel's web processes, each line led by its process
  local p
  for p in $(descendants "$tarnel_app"); do
    thread_ns "$p" | sed "s/^/$p $(tr ' ' '_' <"/proc/$p/comm" 2>/dev/null || echo gone) /"
  done
}
thread_ns "$tarnel_app" >"$home/threads0"
web_threads >"$home/web0"
t0="$(date +%s%N)"
for ((i = 0; i < pairs; i++)); do
  measure tarnel
  measure ruler
done
thread_ns "$tarnel_app" >"$home/threads1"
web_threads >"$home/web1"
t1="$(date +%s%N)"

median() {  # column of a runs file
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "idle, $pairs interleaved pairs of $seconds s, load $(cut -d' ' -f1-3 /proc/loadavg) (% of one core; median, then each run):"
printf '  %-12s %10s %10s %10s %10s\n' "" native "X server" "tree" "web"
for name in tarnel ruler; do
  printf '  %-12s %10.3f %10.3f %10.3f %10.3f\n' "$name" "$(median "$home/$name.runs" 1)" "$(median "$home/$name.runs" 2)" \
    "$(median "$home/$name.runs" 3)" "$(median "$home/$name.runs" 4)"
done
for name in tarnel ruler; do
  printf '  %-12s runs:' "$name"
  awk '{ printf " [%.3f %.3f %.3f %.3f]", $1, $2, $3, $4 }' "$home/$name.runs"
  echo
done
awk -v tn="$(median "$home/tarnel.runs" 1)" -v tx="$(median "$home/tarnel.runs" 2)" -v tt="$(median "$home/tarnel.runs" 3)" \
    -v rn="$(median "$home/ruler.runs" 1)" -v rx="$(median "$home/ruler.runs" 2)" -v rt="$(median "$home/ruler.runs" 3)" \
    -v tw="$(median "$home/tarnel.runs" 4)" -v rw="$(median "$home/ruler.runs" 4)" '
  function ratio(a, b) { return b > 0 ? sprintf("%.1fx", a / b) : "-" }
  BEGIN {
    printf "  tarnel / ruler: native %s, X server %s, tree %s\n", ratio(tn, rn), ratio(tx, rx), ratio(tt, rt)
    printf "  web processes (tree - native, each reading): tarnel %.3f, ruler %.3f\n", tw, rw
    printf "  aims: native %.3f < 0.3 %s, X server %.3f < 0.05 %s, tree %.3f < 0.5 %s\n",
      tn, (tn < 0.3 ? "met" : "MISSED"), tx, (tx < 0.05 ? "met" : "MISSED"), tt, (tt < 0.5 ? "met" : "MISSED")
  }'

echo "per thread of the tarnel's native process (threads above 0.005 % of one core, over the whole run):"
printf '  %-16s %8s %12s\n' thread "% core" "switches/s"
awk -v wall="$((t1 - t0))" 'NR == FNR { before[$1] = $2; switches[$1] = $4; next }
  ($1 in before) { pct = 100 * ($2 - before[$1]) / wall
    if (pct > 0.005) printf "  %-16s %8.3f %12.1f\n", $3, pct, ($4 - switches[$1]) / (wall / 1e9) }' \
  "$home/threads0" "$home/threads1"

echo "per thread of the tarnel's web processes (threads above 0.005 % of one core, over the whole run):"
printf '  %-8s %-16s %-16s %8s %12s\n' process name thread "% core" "switches/s"
awk -v wall="$((t1 - t0))" 'NR == FNR { before[$3] = $4; switches[$3] = $6; next }
  ($3 in before) { pct = 100 * ($4 - before[$3]) / wall
    if (pct > 0.005) printf "  %-8s %-16s %-16s %8.3f %12.1f\n", $1, $2, $5, pct, ($6 - switches[$3]) / (wall / 1e9) }' \
  "$home/web0" "$home/web1"

if [ -x "$build/bench/tarnel_steps_bench" ]; then
  "$build/bench/tarnel_steps_bench" --benchmark_min_time=0.2 2>/dev/null | sed -n '/^BM_/p'
fi
