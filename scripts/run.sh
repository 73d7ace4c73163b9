#!/usr/bin/env bash
# Sets up, builds and starts the tarnel. Without a display it starts a virtual
# one (Xvfb), so the command also works on a headless machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tarnel
export GDK_BACKEND=x11
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: running under Xvfb (screen 1280x720)."
  exec xvfb-run -a -s '-screen 0 1280x720x24' build/release/tarnel "$@"
fi
exec build/release/tarnel "$@"
