#!/usr/bin/env bash
# Builds Quorvex, starts a directory server on 127.0.0.1:5000 and one client beside it.
# Data lives in ./run-data (the directory's database and log, and the client's Quorvex.ini); a
# first run seeds a settings file for a trial on this one machine. Stopping the client stops
# both. When the directory server cannot start (port taken, database not writable) the script
# stops with the server's reason instead of starting a client that would talk to whatever holds
# the port.
#
# QUORVEX_BUILD_DIR, QUORVEX_RUN_DIR and QUORVEX_DIRECTORY_PORT choose other folders and another
# port; QUORVEX_NO_BUILD=1 uses what is already built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$root/build}
data=${QUORVEX_RUN_DIR:-$root/run-data}
port=${QUORVEX_DIRECTORY_PORT:-5000}
db=${QUORVEX_RUN_DB:-$data/directory.sqlite}
[ "${QUORVEX_NO_BUILD:-0}" = 1 ] || bash "$root/scripts/build.sh"

mkdir -p "$data/client"
chmod 700 "$data"
ini="$data/client/Quorvex.ini"
if [ ! -e "$ini" ]; then
  ( umask 077
    printf 'DirectoryServer=127.0.0.1\r\nDirectoryPort=%s\r\nLocalIP=127.0.0.1\r\n' "$port" > "$ini" )
fi

log="$data/directory.log"
: > "$log"
"$build/bin/quorvex-directory" --listen 127.0.0.1 --port "$port" --db "$db" 2>>"$log" &
directory=$!
trap 'kill "$directory" 2>/dev/null; wait "$directory" 2>/dev/null || true' EXIT

# The server says "listening on ..." once its port is its own, or ends with the reason why not.
while ! grep -q " listening on " "$log"; do
  if ! kill -0 "$directory" 2>/dev/null; then
    rc=0
    wait "$directory" || rc=$?
    echo "The directory server did not start (exit status $rc):" >&2
    sed 's/^/  /' "$log" >&2
    echo "No client started. Free port $port or fix the database path, then run this again." >&2
    exit 1
  fi
  sleep 0.1
done
echo "Directory server running on 127.0.0.1:$port (log: $log)." >&2

client=("$build/bin/quorvex" --data-dir "$data/client")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client on a virtual X display (xvfb-run)." >&2
  xvfb-run -a "${client[@]}"
else
  "${client[@]}"
fi
