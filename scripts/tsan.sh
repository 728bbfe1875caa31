#!/usr/bin/env bash
# Builds the test executables whose code starts threads with ThreadSanitizer (build-tsan/) and
# runs their tests twice in a row, so that state left over by a first run shows as well.
#   scripts/tsan.sh [-R REGEX] [-E REGEX] [-V | -VV]   (ctest's: only the tests whose names REGEX
#                                                     matches, or not those; verbose output)
#   VS_JOBS: parallel build jobs and tests (default: the processor count)
# A test executable that starts threads belongs in the list below.
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
top=$(cd "$(dirname "$0")/.." && pwd)
# The arguments are checked before anything is configured or built.
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -R | -E) ((i + 1 < ${#args[@]})) || { echo "tsan.sh: ${args[i]} needs a regular expression" >&2; exit 2; }
             i=$((i + 1)) ;;
    -V | -VV) ;;
    *) cmdline_unknown "${args[i]}" ;;
  esac
done
targets=(
  test_vtp_engine         # thread slots, the sub-thread runner
  test_ventrapo_screen    # the display thread
  test_ventrapo_batchrun  # the batch print run through the control
  test_vtp_jobs           # the job list and store, the request path against servicesim
  test_vtp_makedl         # the print data creation and download stages
  test_vtp_print          # the print stage and the report engine
  test_vtp_logupload      # the log transfer thread
  test_vtp_chain          # a whole run: every stage at once
  test_vtp_common         # the HTTP client
  test_ventrapo_control   # the control's lifetime
  test_ventrapo_lifetime  # controls created, run and released one after another
  test_servicesim         # the simulated service
  test_pagehost_panel     # a snapshot after a click, against the display thread
  test_vtp_inventory      # the printer inventory thread and its screens
  test_vtp_loadtest       # the load test's driver and download threads
  test_plat_print         # the CUPS back end: its sentry, killed and cancelled prints
)
# What those tests load or start at run time.
needs=(ventrapo servicesim reportengine pagehost)
dir="$top/build-tsan"
bash "$top/scripts/deps.sh"
cmake -S "$top" -B "$dir" -G Ninja -DVS_TSAN=ON -DVS_BENCH=OFF -DVS_WERROR="${VS_WERROR:-OFF}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "${VS_JOBS:-$(nproc)}" --target "${targets[@]}" "${needs[@]}"
# allocator_may_return_null: the tests ask for impossible sizes on purpose and expect null.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=$top/tests/tsan.supp}
labels=$(IFS='|'; echo "${targets[*]}")
cd "$dir"
ctest --output-on-failure -j "${VS_JOBS:-$(nproc)}" --timeout 900 --repeat until-fail:2 -L "^($labels)\$" "$@"
