#!/usr/bin/env bash
# Runs one libFuzzer target for a while: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
# TARGET is one of fuzz_reassembler, fuzz_shapes, fuzz_fields, fuzz_settings, fuzz_requesthandler,
# fuzz_peer.
# The checked-in seeds in fuzz/corpus/TARGET are read, never written; what the run finds goes to
# build-sanitize/fuzz/corpus/TARGET, and an input that breaks something to
# build-sanitize/fuzz/artifacts/ (re-run it with: build-sanitize/fuzz/TARGET FILE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_SAN_BUILD_DIR:-$root/build-sanitize}
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))

if [ ! -x "$build/fuzz/$target" ]; then
  QUORVEX_FUZZ_SECONDS=0 QUORVEX_SAN_BUILD_ONLY=1 bash "$root/scripts/test-sanitize.sh"
fi
source "$root/scripts/sanitizer-env.sh"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/fuzz/corpus/$target" "$build/fuzz/artifacts"
log="$build/fuzz/$target.log"
echo "== $target for ${seconds}s (log: $log)"
status=0
"$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$target-" "$@" \
  "$build/fuzz/corpus/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
else
  echo "$target FAILED (exit $status):"
  tail -n 150 "$log"
fi
exit "$status"
