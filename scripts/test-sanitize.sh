#!/usr/bin/env bash
# The test suite again, built with clang under AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer: any report fails the run. The same build holds the libFuzzer targets,
# and each of them then runs briefly over its checked-in corpus.
#   QUORVEX_SAN_BUILD_DIR  build folder (default ./build-sanitize)
#   QUORVEX_FUZZ_SECONDS   seconds per fuzz target (default 20; 0 skips the fuzz runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_SAN_BUILD_DIR:-$root/build-sanitize}
seconds=${QUORVEX_FUZZ_SECONDS:-20}
bash "$root/scripts/install-deps.sh"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 with line tables only: fast to build, still readable stack traces.
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DQUORVEX_SANITIZE=ON -DQUORVEX_FUZZ=ON -DQUORVEX_BUILD_BENCH=OFF >/dev/null
# Only what runs here: the test programs and the fuzz targets (and the directory program,
# which the PostgreSQL tests start), not the client program.
cmake --build "$build" -j "$(nproc)" --target quorvex_all_tests quorvex_all_fuzz

[ -n "${QUORVEX_SAN_BUILD_ONLY:-}" ] && exit 0

source "$root/scripts/sanitizer-env.sh"
export QT_QPA_PLATFORM=offscreen
# The PostgreSQL tests get a throwaway cluster of their own, as in scripts/test.sh.
(cd "$build" && bash "$root/scripts/with-postgres.sh" ctest --output-on-failure --timeout 600 -j "$(nproc)")

if [ "$seconds" -gt 0 ]; then
  for target in $(cat "$build/fuzz/targets.txt"); do
    bash "$root/scripts/fuzz.sh" "$target" "$seconds"
  done
fi
