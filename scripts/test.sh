#!/usr/bin/env bash
# Builds everything and runs the whole test suite: windows offscreen, sockets on 127.0.0.1; then
# installs into a temporary prefix and builds the Debian packages (scripts/test-install.sh);
# then the same suite under the sanitizers and a short run of every fuzz target
# (scripts/test-sanitize.sh). QUORVEX_SANITIZE_SKIP=1 leaves that last stage out of a quick
# local run; under CI (CI=true) it always runs.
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
if [ "${QUORVEX_SANITIZE_SKIP:-}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "sanitizer stage skipped (QUORVEX_SANITIZE_SKIP=1)" >&2
  exit 0
fi
if [ "${QUORVEX_SANITIZE_SKIP:-}" = 1 ]; then
  echo "QUORVEX_SANITIZE_SKIP=1 ignored: under CI the sanitizer stage always runs" >&2
fi
start=$SECONDS
bash "$root/scripts/test-sanitize.sh"
echo "sanitizer stage took $((SECONDS - start)) s"
