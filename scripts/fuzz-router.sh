#!/usr/bin/env bash
# Builds a fuzz target (libFuzzer with clang 16, ASan and UBSan) and runs it
# for a while; fails when it found a crash, a leak or a time-out. New inputs
# stay in the build folder; the committed seeds and dictionary are in fuzz/.
# Targets: `router` (the command table, one command and payload) and `page`
# (a page's whole message: reading, the access check, shell operations and
# the router; inputs up to 64 KiB).
#
# What a run may touch: the build folder (corpus, findings, log) and its own
# folder under a fresh TMPDIR, removed at the end (config, data and temporary folders, and a
# scratch folder made afresh for every file command: each path a file
# command is given is re-rooted there, see src/app/fuzz_bench.h). Programs
# the file tools start (7z, pdftoppm, ffmpeg, ...) run on those paths only;
# the recycle bin, clipboard, file manager and terminal are a fake that does
# nothing; web requests go to a closed port on loopback.
# Usage: scripts/fuzz-router.sh [seconds, default 600] [build folder, default build/fuzz] [target, default router]
# Needs Debian's clang-16 and libclang-rt-16-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${2:-build/fuzz}
target=${3:-router}
case "$target" in
  router) max_len=4096 ;;
  page) max_len=65536 ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac

if ! command -v clang++-16 >/dev/null; then
  echo "clang 16 is missing: TARNEL_FUZZ_DEPS=1 scripts/setup-deps.sh" >&2
  exit 1
fi

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "${target}_fuzz"

# The run's own folders live under a fresh TMPDIR that goes with it.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-fuzz-run-XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
corpus="$build/$target-corpus"
log="$build/$target-fuzz.log"
mkdir -p "$corpus"
start=$(date +%s)
status=0
# The program's own refusals on stderr would drown the fuzzer's report (which
# libFuzzer keeps on a copy of stderr).
TMPDIR="$run_tmp" "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -close_fd_mask=2 \
  -max_len="$max_len" -dict="$(ls fuzz/"$target"/*.dict)" -artifact_prefix="$build/$target-finding-" \
  "$corpus" fuzz/"$target"/seeds >"$log" 2>&1 || status=$?
end=$(date +%s)
grep -E '^stat::|^#[0-9]+.*DONE' "$log" | tail -8
if [ "$status" -ne 0 ]; then
  echo "finding after $((end - start)) s (exit $status); see $log and $build/$target-finding-*" >&2
  tail -40 "$log" >&2
  exit 1
fi
echo "no finding in $((end - start)) s; corpus: $(ls "$corpus" | wc -l) inputs in $corpus"
