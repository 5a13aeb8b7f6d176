# Sanitizer settings shared by scripts/test-sanitize.sh and scripts/fuzz.sh (sourced).
_san_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Stop at the first report, with the exit code a test runner sees as a failure.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$_san_root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset _san_root
