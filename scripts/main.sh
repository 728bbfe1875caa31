#!/usr/bin/env bash
# The main job: builds everything, then runs a batch print against the simulated service and
# checks what the printers got (scripts/main-job.sh), then the signing demo.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh"
exec bash "$top/scripts/main-job.sh" "$top/build"
