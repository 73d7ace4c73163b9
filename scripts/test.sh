#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), page logic (Vitest),
# page in Chromium (Playwright) and the real executable under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh

# Each stage's heading says when it starts, counted from here (the install is
# done), so a slow stage shows in the log of any run.
started=$(date +%s)
stage() { echo "== $1 (at $(($(date +%s) - started)) s)"; }

jobs=$(nproc)
stage "build"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"

# Each test has 300 s (CMakePresets.json), ten times the slowest: one that
# hangs fails under its own name instead of holding the whole run.
stage "native tests"
ctest --preset dev -j "$jobs"

# The tests whose code runs threads, built again with ThreadSanitizer: a data
# race fails the run (scripts/tsan.supp holds only third-party noise). The
# preset builds those test executables and what they link, nothing else (no
# application, page or single-threaded tests), and leaves out the image and
# file-tool tests: libvips and libpng run their own worker threads
# uninstrumented, so TSan cannot see their locking and reports races inside
# them on every run.
stage "native tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

stage "page tests"
(cd ui && npx vitest run)

if [ -f ui/vitest.e2e.config.ts ]; then
  stage "browser and end-to-end tests"
  (cd ui && TARNEL_BUILD_DIR="$PWD/../build/dev" npx vitest run -c vitest.e2e.config.ts)
fi
stage "done"
