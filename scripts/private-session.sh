# Sourced by the measuring scripts: a private home with the per-user folders,
# a settings.json that shows the tarnel, and a private Xvfb display; all of it
# goes when the script ends. Sets `home`, `pids` (add what you start) and
# exports DISPLAY and the XDG folders.
home="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" HOME="$home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
identifier="$(sed -n 's/.*kIdentifier[^"]*"\([^"]*\)".*/\1/p' config/identity.h | head -n1)"
mkdir -p "$XDG_CONFIG_HOME/$identifier"
printf '{"tarnelEnabled": true, "languageChosen": true, "language": "en"}\n' >"$XDG_CONFIG_HOME/$identifier/settings.json"

mkfifo "$home/displayfd"
Xvfb -displayfd 4 -screen 0 1280x720x24 -nolisten tcp 4>"$home/displayfd" 2>/dev/null &
pids+=("$!")
read -r -t 10 display <"$home/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
