#!/usr/bin/env bash
# The main job: builds everything, then runs what the system can do so far.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh"
if [ -x "$top/scripts/main-job.sh" ]; then
  exec bash "$top/scripts/main-job.sh"
fi
echo "Built. The batch print run is not wired yet; run scripts/test.sh for the tests."
