#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quorvex need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config
  qt6-base-dev                     # Qt Core, Gui, Network, Widgets, DBus and Test
  libsqlite3-dev                   # the directory server's user store
  libpq-dev                        # the directory server's PostgreSQL store (several servers, one database)
  postgresql                       # a throwaway PostgreSQL cluster for the tests and the benchmark
  libsodium-dev                    # Argon2id password hashes in the directory server
  libgtest-dev libgmock-dev        # tests
  libbenchmark-dev                 # bench/
  xvfb xauth                       # running the client on a virtual display
  fonts-dejavu-core                # a font for offscreen and Xvfb windows
  dbus                             # a private session bus for the notification tests
  lintian                          # checks the Debian packages (scripts/test-install.sh)
  desktop-file-utils               # desktop-file-validate for the desktop entry
  appstream                        # appstreamcli validate for the AppStream data
  systemd                          # systemd-analyze verify for the directory's unit
  clang libclang-rt-14-dev         # the sanitizer build and the libFuzzer targets (fuzz/)
  clang-format                     # the code layout check (scripts/check-format.sh)
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
