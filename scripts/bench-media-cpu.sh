#!/usr/bin/env bash
# Measures the native process's CPU while a simulated session plays: first
# with the spectrum off (the media loop alone, the ruler of this run), then
# with the page's spectrum switched on (capture and analysis every 8 ms),
# each over the same time, under a private Xvfb.
# With TARNEL_BENCH_REAL=1 the session is real instead: a private session
# bus and PulseAudio daemon, and mpv (MPRIS plug-in) playing a tone on the
# daemon's null sink; the executable runs without a scenario and also the
# real paths' micro-benchmarks run (one loop round, one 8 ms capture pass).
#   scripts/bench-media-cpu.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-${TARNEL_BUILD_DIR:-build/release}}"
seconds="${2:-30}"
exe="$build/tarnel"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }

source scripts/private-session.sh
cat >"$home/scenario.json" <<'JSON'
{
  "media": {"sessions": [{"app": "Spotify.exe", "title": "Lagu", "artist": "Penyanyi", "album": "Album",
                          "durationSecs": 600, "positionSecs": 1}], "current": 0},
  "audio": {"mixFormat": {"tag": "extensible", "subFormat": "float", "channels": 2, "rate": 48000, "bits": 32},
            "signal": {"tones": [{"hz": 100, "amplitude": 0.3}, {"hz": 1000, "amplitude": 0.3}], "noise": 0.05}}
}
JSON

export TARNEL_AUTOMATION_SOCKET="$home/automation.sock"
if [ "${TARNEL_BENCH_REAL:-0}" = 1 ]; then
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/bus" PULSE_SERVER="unix:$home/pulse"
  export PULSE_RUNTIME_PATH="$home/pulse-runtime" PULSE_STATE_PATH="$home/pulse-state"
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >/dev/null 2>&1 &
  pids+=("$!")
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
    -L "module-null-sink sink_name=tarnel_bench rate=48000 channels=2" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$home/pulse" >/dev/null 2>&1 &
  pids+=("$!")
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=1000:duration=900" -metadata title=Lagu \
    -metadata artist=Penyanyi -metadata album=Album -c:a flac "$home/tone.flac"
  ffmpeg -loglevel error -f lavfi -i color=c=orange:s=64x64 -frames:v 1 "$home/cover.png"
  for _ in $(seq 600); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  mpv --no-config --no-terminal --idle=yes --vo=null --ao=pulse --script=/usr/lib/mpv-mpris/mpris.so "$home/tone.flac" \
    >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 600); do [ "$(playerctl -p mpv status 2>/dev/null)" = Playing ] && break; sleep 0.1; done
  [ ! -x "$build/bench/media_bench" ] || TARNEL_BENCH_REAL=1 "$build/bench/media_bench" \
    --benchmark_filter='MediaRound|CapturePass' 2>/dev/null | grep -E '^BM_' || true
else
  export TARNEL_SIM_SCENARIO="$home/scenario.json"
fi

"$exe" >"$home/log" 2>&1 &
app=$!
pids+=("$app")

# Evaluates a script in the main window's page through the automation socket.
page() {
  python3 - "$TARNEL_AUTOMATION_SOCKET" "$1" <<'PY'
import json, socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall((json.dumps({"id": 1, "label": "main", "js": sys.argv[2]}) + "\n").encode())
print(s.makefile().readline().strip())
PY
}
cpu_ns() {
  local sum=0 t
  for t in /proc/"$1"/task/*/schedstat; do sum=$((sum + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0))); done
  echo "$sum"
}
threads() {
  local t
  for t in /proc/"$app"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(cut -d' ' -f1 "$t/schedstat")" "$(tr ' ' '_' <"$t/comm")"
  done
}
measure() {  # label
  local a0 a1 t0 t1
  threads >"$home/threads0"
  a0="$(cpu_ns "$app")"; t0="$(date +%s%N)"
  sleep "$seconds"
  a1="$(cpu_ns "$app")"; t1="$(date +%s%N)"
  threads >"$home/threads1"
  awk -v a="$((a1 - a0))" -v wall="$((t1 - t0))" -v what="$1" \
    'BEGIN { printf "%s over %.1f s: native process %.3f %% of one core\n", what, wall / 1e9, 100 * a / wall }'
  # The threads above 0.02 % of a core.
  awk -v wall="$((t1 - t0))" 'NR == FNR { before[$1] = $2; next }
    ($1 in before) { pct = 100 * ($2 - before[$1]) / wall; if (pct > 0.02) printf "  %-16s %6.3f %%\n", $3, pct }' \
    "$home/threads0" "$home/threads1"
}
send() {  # command, JSON arguments
  page "(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify({ id: 2147483000, cmd: '$1', args: $2 })), true)" >/dev/null
}

sleep 10  # start-up and the page's first layout settle
kill -0 "$app" 2>/dev/null || { echo "the executable ended:"; cat "$home/log"; exit 1; }
measure "session playing, spectrum off"
send spectrum_set_active '{"active": true}'
sleep 1
measure "session playing, spectrum on "
send spectrum_set_active '{"active": false}'
