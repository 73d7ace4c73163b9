#!/usr/bin/env bash
# The X requests the tarnel makes at rest, counted by kind: the tarnel runs
# on a private Xvfb behind `xtrace` (Debian's xtrace), and after it settled
# the requests of a window of seconds are counted, busiest first.
#   scripts/idle-x-requests.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-${TARNEL_BUILD_DIR:-build/release}}"
seconds="${2:-10}"
exe="$build/tarnel"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }
command -v xtrace >/dev/null || { echo "xtrace is not installed" >&2; exit 1; }
source scripts/private-session.sh
real="$DISPLAY"
proxy=":$((${real#:} + 50))"
xtrace -n -k -d "$real" -D "$proxy" -o "$home/trace" >/dev/null 2>&1 &
pids+=("$!")
sleep 1
DISPLAY="$proxy" "$exe" >"$home/tarnel.log" 2>&1 &
pids+=("$!")
sleep 12  # start-up and the page's first layout settle
start="$(wc -l <"$home/trace")"
[ -n "${XTRACE_KEEP:-}" ] && trap 'cp "$home/trace" "$XTRACE_KEEP"; cleanup' EXIT
sleep "$seconds"
echo "X requests of the tarnel at rest, per second ($seconds s; load $(cut -d' ' -f1-3 /proc/loadavg)):"
tail -n +"$((start + 1))" "$home/trace" | sed -n 's/^\([0-9]*\):<:.*Request([0-9]*): \([A-Za-z0-9_-]*\).*/\1 \2/p' |
  awk -v s="$seconds" '{ n["connection " $1 " " $2]++; all++ }
    END { for (k in n) printf "  %-40s %8.1f\n", k, n[k] / s; printf "  %-40s %8.1f\n", "all", all / s }' |
  sort -k4 -g -r
