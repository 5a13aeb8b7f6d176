#!/usr/bin/env bash
# Installs the built programs into a temporary prefix and tries them from there as a user would:
# both programs answer --version; the installed client finds its icons and writes nothing outside
# its data folder; the desktop entry, AppStream data and systemd unit pass their validators; the
# two Debian packages build with their dependencies and pass lintian; scripts/run.sh stops when
# the directory server cannot start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$root/build}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "test-install: FAIL: $*" >&2; exit 1; }
step() { echo "test-install: $*"; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

step "installed files"
app=org.quorvex.Quorvex
expected=(
  bin/quorvex bin/quorvex-directory
  share/applications/$app.desktop share/metainfo/$app.metainfo.xml
  share/man/man1/quorvex.1.gz share/man/man1/quorvex-directory.1.gz
  lib/systemd/system/quorvex-directory.service
  share/doc/quorvex/copyright share/doc/quorvex-directory/copyright
)
for icon in offline faceh msgd msgmode facetoasted facesad facesmoke facestoned facen; do
  expected+=(share/quorvex/icons/16x16/$icon.ico)
done
for size in 16 24 32 48 64 128 256; do
  expected+=(share/icons/hicolor/${size}x$size/apps/$app.png)
done
for f in "${expected[@]}"; do [ -s "$prefix/$f" ] || fail "$f not installed"; done
grep -q "^ExecStart=$prefix/bin/quorvex-directory " "$prefix/lib/systemd/system/quorvex-directory.service" ||
  fail "the unit does not start the installed program"

step "--version"
[ "$("$prefix/bin/quorvex" --version)" = "quorvex 0.3" ] || fail "quorvex --version"
[ "$("$prefix/bin/quorvex-directory" --version)" = "quorvex-directory 0.3.0" ] ||
  fail "quorvex-directory --version"

step "validators"
desktop-file-validate "$prefix/share/applications/$app.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app.metainfo.xml" ||
  fail "appstreamcli"
if command -v systemd-analyze >/dev/null; then
  # MANPATH: the unit's Documentation= must name an installed man page.
  out=$(MANPATH=$prefix/share/man systemd-analyze verify "$prefix/lib/systemd/system/quorvex-directory.service" 2>&1) ||
    { echo "$out"; fail "systemd-analyze verify"; }
  # verify also reports problems of the machine's own units; ours must not be among them.
  if grep -i "quorvex" <<<"$out"; then fail "systemd-analyze verify complains about the unit"; fi
fi

# Runs an installed client offscreen until its listen server is up, then asks it to end the
# way a session does (SIGTERM). Its standard error lands in $1.err.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    grep -qi ":$(printf '%04X' "$p") " /proc/net/tcp || { echo "$p"; return; }
  done
}
run_client() {
  local exe=$1 data=$2 errors=$3
  local port
  port=$(free_port)
  mkdir -p "$data"
  printf 'DirectoryServer=127.0.0.1\r\nDirectoryPort=%s\r\nLocalIP=127.0.0.1\r\nLocalPort=%s\r\nVerifyIP=0\r\nAutoScan=0\r\nUserID=7\r\nUserName=Alice\r\nPassword=pw\r\n' \
    "$(free_port)" "$port" >"$data/Quorvex.ini"
  HOME=$work/home XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_CACHE_HOME= QT_QPA_PLATFORM=offscreen \
    "$exe" --data-dir "$data" 2>"$errors" &
  local pid=$!
  pids+=("$pid")
  local hexport
  hexport=$(printf '%04X' "$port")
  for _ in $(seq 300); do
    grep -q "^ *[0-9]*: 0100007F:$hexport 00000000:0000 0A" /proc/net/tcp && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "^ *[0-9]*: 0100007F:$hexport 00000000:0000 0A" /proc/net/tcp ||
    { cat "$errors"; fail "$exe never listened on 127.0.0.1:$port"; }
  kill -TERM "$pid"
  wait "$pid" || { cat "$errors"; fail "$exe did not end cleanly on SIGTERM"; }
}

step "installed client: icons and files"
mkdir -p "$work/home"
marker=$work/marker
touch "$marker"
sleep 1  # file times have a resolution; what the client writes must be newer than the marker
run_client "$prefix/bin/quorvex" "$work/data" "$work/client.err"
if grep "missing or unreadable" "$work/client.err"; then fail "the installed client misses icons"; fi
grep -q "^UserMood=" "$work/data/Quorvex.ini" || fail "the client did not save its settings on SIGTERM"
written=$(find "$prefix" "$work/home" -newer "$marker" \! -type d)
[ -z "$written" ] || fail "the client wrote outside its data folder: $written"

# The same program without the installed pictures beside it must say so: the check above can fail.
mkdir -p "$work/lonely/bin"
cp "$prefix/bin/quorvex" "$work/lonely/bin/"
run_client "$work/lonely/bin/quorvex" "$work/data2" "$work/lonely.err"
grep -q "missing or unreadable" "$work/lonely.err" || fail "a client without icons did not notice"

step "run.sh stops when the directory cannot start"
bash "$root/scripts/test-run.sh"

step "Debian packages"
if command -v dpkg-deb >/dev/null && command -v lintian >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
  client_deb=$(ls "$work"/deb/quorvex_*.deb)
  directory_deb=$(ls "$work"/deb/quorvex-directory_*.deb)
  client_depends=$(dpkg-deb -f "$client_deb" Depends)
  directory_depends=$(dpkg-deb -f "$directory_deb" Depends)
  grep -q "libqt6widgets6" <<<"$client_depends" || fail "quorvex does not depend on Qt Widgets"
  grep -q "libqt6dbus6" <<<"$client_depends" || fail "quorvex does not depend on Qt DBus"
  grep -q "libsodium23" <<<"$directory_depends" || fail "quorvex-directory misses libsodium"
  grep -q "libsqlite3-0" <<<"$directory_depends" || fail "quorvex-directory misses SQLite"
  if grep -q "libqt6widgets6" <<<"$directory_depends"; then
    fail "quorvex-directory depends on Qt Widgets"
  fi
  # Listed first: grep -q stops reading early, which pipefail would take for a failure.
  client_files=$(dpkg-deb -c "$client_deb")
  directory_files=$(dpkg-deb -c "$directory_deb")
  grep -q "./usr/share/applications/$app.desktop" <<<"$client_files" ||
    fail "the client package has no desktop entry"
  grep -q "quorvex-directory.service" <<<"$directory_files" ||
    fail "the directory package has no systemd unit"
  lintian --fail-on error --suppress-tags-from-file /dev/null "$client_deb" "$directory_deb"
fi
step "all good"
