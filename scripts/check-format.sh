#!/usr/bin/env bash
# Fails when a C++ file of the folders below differs from what clang-format (.clang-format at the
# root) makes of it; `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
folders=(server src tests bench fuzz)
mapfile -t files < <(git ls-files -- $(for f in "${folders[@]}"; do echo "$f/*.cpp" "$f/*.h"; done))
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
