#!/usr/bin/env bash
# Makes the README's pictures again: complete clients and a directory server on a virtual X
# display (Xvfb), a conference and a left message, the windows saved under docs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$root/build}
cmake --build "$build" -j2 --target quorvex-screenshots >/dev/null
mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 1280x1024x24" env -u QT_QPA_PLATFORM \
  "$build/bin/quorvex-screenshots" "$root/docs"
