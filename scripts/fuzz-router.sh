#!/usr/bin/env bash
# Builds the command router's fuzz target (libFuzzer with clang 16, ASan and
# UBSan) and runs it for a while; fails when it found a crash, a leak or a
# time-out. New inputs stay in the build folder; the committed seeds are few.
# Usage: scripts/fuzz-router.sh [seconds, default 600] [build folder, default build/fuzz]
# Needs Debian's clang-16 and libclang-rt-16-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${2:-build/fuzz}

if ! command -v clang++-16 >/dev/null; then
  echo "clang 16 is missing: apt-get install clang-16 libclang-rt-16-dev" >&2
  exit 1
fi

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target router_fuzz

corpus="$build/router-corpus"
mkdir -p "$corpus"
start=$(date +%s)
status=0
"$build/router_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
  -dict=fuzz/router/commands.dict -artifact_prefix="$build/router-finding-" \
  "$corpus" fuzz/router/seeds >"$build/router-fuzz.log" 2>&1 || status=$?
end=$(date +%s)
grep -E '^stat::|^#[0-9]+.*DONE' "$build/router-fuzz.log" | tail -8
if [ "$status" -ne 0 ]; then
  echo "finding after $((end - start)) s (exit $status); see $build/router-fuzz.log and $build/router-finding-*" >&2
  tail -40 "$build/router-fuzz.log" >&2
  exit 1
fi
echo "no finding in $((end - start)) s; corpus: $(ls "$corpus" | wc -l) inputs in $corpus"
