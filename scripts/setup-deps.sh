#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root, or with
# sudo available), then the page's npm packages. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev libxext-dev libxcb1-dev libxcb-xinput-dev libxcb-damage0-dev libxcb-xfixes0-dev
  # Wayland sessions: layer surfaces through gtk-layer-shell, and the headless
  # compositors the end-to-end tests run the tarnel under (sway with grim for
  # its screenshots and foot as a window below; mutter, GNOME's, with
  # XWayland), wtype for typing into a Wayland surface.
  libgtk-layer-shell-dev libwayland-dev sway grim foot mutter xwayland wtype
  # xhost lets the tests (root) into sway's XWayland, which admits its own user only.
  x11-xserver-utils
  # KDE's blur protocol, whose description the build generates code from; KDE
  # Plasma's compositor for the end-to-end tests (headless, with its blur
  # effect and its screenshots read through python3-gi, a white GTK window below).
  plasma-wayland-protocols kwin-wayland python3-gi gir1.2-gtk-3.0
  # Album art is decoded by these before the page gets it.
  libpng-dev libjpeg-dev libwebp-dev
  nlohmann-json3-dev libfmt-dev libasio-dev libcurl4-openssl-dev libbrotli-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvips-dev libvips-tools qpdf
  xvfb xauth xdotool xcompmgr x11-utils imagemagick chromium sox
  # The Wayland desktop's client library and code generator; the tests run a
  # headless sway (as a user made for them) with swaybg and foot in it, and a
  # headless mutter.
  libwayland-dev libwayland-bin wayland-protocols sway swaybg foot grim mutter
  # mutter's remote-desktop session drives its pointer and keyboard in the
  # tests (python3-dbus); a GTK window through PyGObject records the clicks
  # that reach it.
  python3-dbus python3-gi gir1.2-gtk-3.0
  # mutter's screenshots: frames of its screen cast over PipeWire (with
  # WirePlumber to link the stream to its reader), one read by GStreamer.
  pipewire pipewire-bin wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # A window manager (EWMH) for the tests of the foreground program and the reserved strip.
  openbox
  # scripts/idle-x-requests.sh counts X requests through it.
  xtrace
  # Loads every core for the hunt after flakes under load (used by hand).
  stress-ng
  # The desktop's system services, played by dbusmock on a private bus in the
  # status tests (gdbus drives them from the end-to-end test).
  dbus-daemon python3-dbusmock libglib2.0-bin
  # External monitors' brightness over DDC/CI: the program, run (never linked).
  ddcutil
  # The file tools' programs: 7-Zip (7zz), bsdtar, ffmpeg, LibreOffice's writer.
  7zip libarchive-tools ffmpeg libreoffice-core libreoffice-writer
  # PDFs: qpdf's library and poppler's pdftoppm; potrace for outlines.
  libqpdf-dev poppler-utils potrace
  # The sound server's client library (volume, spectrum capture); the tests
  # run a real PulseAudio daemon, pactl/pacat, and mpv with its MPRIS plug-in
  # checked through playerctl.
  libpulse-dev pulseaudio pulseaudio-utils mpv mpv-mpris playerctl dbus-daemon
  # The Clock app's tests read a real GNOME Clocks over the accessibility bus
  # (its launcher and registry come with at-spi2-core); the end-to-end test
  # presses Clocks' own buttons as a user would through python3-pyatspi.
  gnome-clocks at-spi2-core python3-pyatspi
)
# The fuzz targets (scripts/fuzz-router.sh) build with clang 16.
if [ "${TARNEL_FUZZ_DEPS:-0}" = 1 ]; then PACKAGES+=(clang-16 libclang-rt-16-dev); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's toolchain (Vite 8) needs Node.js 20.19 or newer. Debian 12's own
# nodejs is older, so only a machine without any Node.js gets it from apt.
if ! command -v npm >/dev/null; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq nodejs npm
fi
node_version=$(node -p 'process.versions.node' 2>/dev/null || echo 0)
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)' 2>/dev/null; then
  echo "Node.js $node_version is too old: the page needs Node.js 20.19 or newer on the PATH." >&2
  exit 1
fi

cd ui
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
