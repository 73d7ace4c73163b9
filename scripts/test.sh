#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), page logic (Vitest),
# page in Chromium (Playwright) and the real executable under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh

jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"

echo "== native tests"
ctest --preset dev -j "$jobs"

# The same tests built with ThreadSanitizer: a data race fails the run
# (scripts/tsan.supp holds only third-party noise). Adds a few minutes of
# build on a cold cache; the tests themselves take seconds. The preset leaves
# out the image and file-tool tests: libvips and libpng run their own worker
# threads uninstrumented, so TSan cannot see their locking and reports races
# inside them on every run.
echo "== native tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

echo "== page tests"
(cd ui && npx vitest run)

if [ -f ui/vitest.e2e.config.ts ]; then
  echo "== browser and end-to-end tests"
  (cd ui && TARNEL_BUILD_DIR="$PWD/../build/dev" npx vitest run -c vitest.e2e.config.ts)
fi
