#!/usr/bin/env bash
# Draws the status panel in each of its eight screen modes into docs/screens/mode1.png ...
# mode8.png (the pictures the README shows). Builds what it needs in build/.
# Usage: scripts/screens.sh   (VS_JOBS: parallel build jobs, default: the processor count)
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
for a in "$@"; do cmdline_unknown "$a"; done
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "${VS_JOBS:-$(nproc)}" --target panel_screens
mkdir -p docs/screens
build/tests/tools/pagehost/screens/panel_screens docs/screens
