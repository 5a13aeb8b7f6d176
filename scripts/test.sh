#!/usr/bin/env bash
# Builds everything and runs the whole test suite: windows offscreen, sockets on 127.0.0.1; then
# installs into a temporary prefix and builds the Debian packages (scripts/test-install.sh).
# With QUORVEX_SANITIZE_TOO=1, then the same suite under the sanitizers and a short run of
# every fuzz target (scripts/test-sanitize.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
# The code layout first: it takes a second.
bash "$root/scripts/check-format.sh"
# Warnings fail this build: what CI builds stays free of them.
bash "$root/scripts/build.sh" -DQUORVEX_WERROR=ON
export QT_QPA_PLATFORM=offscreen
cd "$build"
# The PostgreSQL tests run against a throwaway cluster that lives as long as ctest does.
bash "$root/scripts/with-postgres.sh" ctest --output-on-failure --timeout 300 -j "$(nproc)"
# The build without Qt Widgets: only the windows may need them.
nogui=${QUORVEX_NOGUI_BUILD_DIR:-$root/build-nogui}
QUORVEX_BUILD_DIR=$nogui bash "$root/scripts/build.sh" -DQUORVEX_GUI=OFF -DQUORVEX_BUILD_BENCH=OFF \
  -DQUORVEX_WERROR=ON
# The PostgreSQL cases ran above already.
(cd "$nogui" && ctest --output-on-failure --timeout 300 -j "$(nproc)" -E '/Postgres|^Servers\.')
# The installed programs, the packages and scripts/run.sh.
QUORVEX_BUILD_DIR=$build bash "$root/scripts/test-install.sh"
if [ -n "${QUORVEX_SANITIZE_TOO:-}" ]; then
  bash "$root/scripts/test-sanitize.sh"
fi
