#!/usr/bin/env bash
# Builds everything and runs every test (--sanitize: the ASan + UBSan build).
# Usage: scripts/test.sh [--sanitize]
#        VS_JOBS: parallel build jobs and tests (default: the processor count)
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
top=$(cd "$(dirname "$0")/.." && pwd)
for a in "$@"; do [ "$a" = --sanitize ] || cmdline_unknown "$a"; done
bash "$top/scripts/build.sh" "$@"
dir="$top/build"
[ "${1:-}" = "--sanitize" ] && dir="$top/build-asan"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir"
ctest --output-on-failure -j "${VS_JOBS:-$(nproc)}" --timeout 600
