#!/usr/bin/env bash
# scripts/run.sh with the real directory server and a stand-in client that only records that it
# was started: a taken port or an unusable database stops the script with the server's reason
# and no client; a free port starts the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$root/build}
work=$(mktemp -d)
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-run: FAIL: $*" >&2; exit 1; }

mkdir -p "$work/build/bin"
ln -s "$build/bin/quorvex-directory" "$work/build/bin/quorvex-directory"
cat >"$work/build/bin/quorvex" <<'EOF'
#!/bin/sh
touch "$QUORVEX_TEST_STARTED"
EOF
chmod +x "$work/build/bin/quorvex"
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    grep -qi ":$(printf '%04X' "$p") " /proc/net/tcp || { echo "$p"; return; }
  done
}

# run.sh in one case: $1 the name, $2 the port, $3 the database; prints its status.
attempt() {
  local name=$1
  QUORVEX_NO_BUILD=1 QUORVEX_BUILD_DIR=$work/build QUORVEX_RUN_DIR=$work/$name \
    QUORVEX_DIRECTORY_PORT=$2 QUORVEX_RUN_DB=$3 QUORVEX_TEST_STARTED=$work/$name.started \
    DISPLAY=:0 bash "$root/scripts/run.sh" >"$work/$name.out" 2>&1 && echo 0 || echo $?
}

# A port some other program holds: here another directory server.
taken=$(free_port)
"$build/bin/quorvex-directory" --port "$taken" --db "$work/holder.sqlite" 2>"$work/holder.log" &
holder=$!
for _ in $(seq 100); do
  grep -q " listening on " "$work/holder.log" && break
  sleep 0.1
done
grep -q " listening on " "$work/holder.log" || fail "the port holder did not start"
[ "$(attempt taken "$taken" "$work/taken.sqlite")" = 1 ] || { cat "$work/taken.out"; fail "taken port: status"; }
grep -q "cannot listen on 127.0.0.1 port $taken" "$work/taken.out" ||
  { cat "$work/taken.out"; fail "taken port: no reason given"; }
[ ! -e "$work/taken.started" ] || fail "taken port: a client was started"

# A database that cannot be created: its folder is a file.
touch "$work/not-a-folder"
[ "$(attempt nodb "$(free_port)" "$work/not-a-folder/directory.sqlite")" = 1 ] ||
  { cat "$work/nodb.out"; fail "bad database: status"; }
grep -q "cannot open the database" "$work/nodb.out" ||
  { cat "$work/nodb.out"; fail "bad database: no reason given"; }
[ ! -e "$work/nodb.started" ] || fail "bad database: a client was started"

# Everything free: the client starts, and the server is stopped when it ends.
[ "$(attempt good "$(free_port)" "$work/good.sqlite")" = 0 ] || { cat "$work/good.out"; fail "good: status"; }
[ -e "$work/good.started" ] || { cat "$work/good.out"; fail "good: no client started"; }
echo "test-run: all good"
