#!/usr/bin/env bash
# Builds Quorvex, starts a directory server on 127.0.0.1:5000 and one client beside it.
# Data lives in ./run-data (the directory's database and the client's Quorvex.ini); a first
# run seeds a settings file for a trial on this one machine. Stopping the client stops both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$root/build}
data=${QUORVEX_RUN_DIR:-$root/run-data}
bash "$root/scripts/build.sh"

mkdir -p "$data/client"
chmod 700 "$data"
ini="$data/client/Quorvex.ini"
if [ ! -e "$ini" ]; then
  ( umask 077; printf 'DirectoryServer=127.0.0.1\r\nLocalIP=127.0.0.1\r\n' > "$ini" )
fi

"$build/bin/quorvex-directory" --listen 127.0.0.1 --port 5000 --db "$data/directory.sqlite" &
directory=$!
trap 'kill "$directory" 2>/dev/null; wait "$directory" 2>/dev/null || true' EXIT

client=("$build/bin/quorvex" --data-dir "$data/client")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client on a virtual X display (xvfb-run)." >&2
  xvfb-run -a "${client[@]}"
else
  "${client[@]}"
fi
