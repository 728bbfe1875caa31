#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UBSan, and runs each for a
# bounded time from the seed corpus in tests/fuzz/corpus.
#   scripts/fuzz.sh [seconds per target, default 60]
# A finding stops the run with a non-zero status; its input is kept in build-fuzz/findings/.
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
case ${1:-} in -*) cmdline_unknown "$1" ;; esac
[ $# -le 1 ] || cmdline_unknown "$2"
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$top/build-fuzz"
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 2; }
CC=clang CXX=clang++ cmake -S "$top/tests/fuzz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" -j "${VS_JOBS:-$(nproc)}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$dir/findings"
status=0
# Every fuzz_<name>.cpp of tests/fuzz, seeds from tests/fuzz/corpus/<name> (findings that were
# fixed stay there as regression cases: every run replays them first).
for src in "$top"/tests/fuzz/fuzz_*.cpp; do
  target=$(basename "$src" .cpp); target=${target#fuzz_}
  # Work on a copy so that the seeds in the repository stay as they are.
  work="$dir/corpus/$target"
  mkdir -p "$work"
  cp -n "$top/tests/fuzz/corpus/$target"/* "$work"/ 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s"
  if ! "$dir/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 "$work"; then
    echo "fuzz_$target: finding saved under $dir/findings/" >&2
    status=1
  fi
done
exit $status
