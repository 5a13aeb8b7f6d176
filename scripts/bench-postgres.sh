#!/usr/bin/env bash
# Runs the directory benchmark with a throwaway PostgreSQL cluster beside it, so that one and
# two servers on PostgreSQL are measured in the same run as one server on SQLite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_BUILD_DIR:-$root/build}
exec bash "$root/scripts/with-postgres.sh" "$build/bin/directory_bench" "$@"
