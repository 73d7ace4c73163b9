#!/usr/bin/env bash
# Wake-ups per second of each thread of the tarnel's native process and of
# its web processes at rest: the tarnel shown on a private Xvfb, nothing
# happening. Voluntary context switches count the wake-ups (each sleep ends
# in one), involuntary ones the preemptions (they grow with the machine's
# load); the CPU share beside them.
#   scripts/idle-wakeups.sh [build-dir] [seconds]
# TARNEL_IDLE_MEDIA=paused runs it with a paused player on a private session
# bus (src/platform/linux/testing/test_mpris_player.py); without it no
# session bus is offered and there is no media.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-${TARNEL_BUILD_DIR:-build/release}}"
seconds="${2:-10}"
exe="$build/tarnel"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }
source scripts/private-session.sh
if [ "${TARNEL_IDLE_MEDIA:-}" = paused ]; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/bus"
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do [ -S "$home/bus" ] && break; sleep 0.1; done
  /usr/bin/python3 src/platform/linux/testing/test_mpris_player.py "$DBUS_SESSION_BUS_ADDRESS" \
    '{"name": "restbench", "identity": "Player", "status": "Paused", "position": ["x", 42000000],
      "metadata": [["xesam:title", "s", "Lagu"], ["xesam:artist", "as", ["Penyanyi"]],
                   ["mpris:length", "x", 200000000]]}' &
  pids+=("$!")
else
  unset DBUS_SESSION_BUS_ADDRESS
fi
"$exe" >"$home/tarnel.log" 2>&1 &
app=$!
pids+=("$app")
sleep 10  # start-up and the page's first layout settle
kill -0 "$app" 2>/dev/null || { echo "tarnel ended:"; cat "$home/tarnel.log"; exit 1; }
tree() {
  local c
  echo "$1"
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$c"; done
}
snap() {
  local p t
  for p in $(tree "$app"); do
    for t in /proc/"$p"/task/*; do
      printf '%s %s %s %s %s\n' "${t##*/}" "$(cut -d' ' -f1 "$t/schedstat")" \
        "$(tr ' ' '_' <"/proc/$p/comm" | cut -c1-14)/$(tr ' ' '_' <"$t/comm")" \
        "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")" \
        "$(awk '/nonvoluntary_ctxt_switches/ { print $2 }' "$t/status")"
    done 2>/dev/null
  done
}
snap >"$home/w0"; t0="$(date +%s%N)"
sleep "$seconds"
snap >"$home/w1"; t1="$(date +%s%N)"
echo "wake-ups per second of the threads of the native process and its web processes at rest" \
  "(${TARNEL_IDLE_MEDIA:-no media}; $seconds s; load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  %-8s %-36s %10s %12s %8s\n' tid "process/thread" "wakeups/s" "preempted/s" "% core"
awk -v wall="$((t1 - t0))" 'NR == FNR { ns[$1] = $2; sw[$1] = $4; pre[$1] = $5; next }
  ($1 in ns) { w = ($4 - sw[$1]) / (wall / 1e9); p = ($5 - pre[$1]) / (wall / 1e9); total += w; ptotal += p
    if (w + p > 0.05) printf "  %-8s %-36s %10.1f %12.1f %8.3f\n", $1, $3, w, p, 100 * ($2 - ns[$1]) / wall }
  END { printf "  %-45s %10.1f %12.1f\n", "all threads", total, ptotal }' "$home/w0" "$home/w1" | sort -k3 -g -r
