#!/usr/bin/env bash
# The main job: builds what it runs, then runs a batch print against the simulated service and
# checks what the printers got (scripts/main-job.sh), then the signing demo.
# Usage: scripts/main.sh
#        MAINJOB_KEEP=DIR keeps the job's folder (printed documents, records, archives) in DIR;
#        MAINJOB_PRINTERS=embedded prints on the embedded printer set (see scripts/main-job.sh)
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
for a in "$@"; do cmdline_unknown "$a"; done
top=$(cd "$(dirname "$0")/.." && pwd)
# The programs and libraries the job runs (the tests and benchmarks are the test command's):
# vs_folder_backend is the private CUPS server's backend (scripts/private-cups.sh).
bash "$top/scripts/build.sh" pagehost servicesim ventrapo reportengine sigmora zorvex signer \
  vs_folder_backend
exec bash "$top/scripts/main-job.sh" "$top/build"
