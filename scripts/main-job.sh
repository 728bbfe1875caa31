#!/usr/bin/env bash
# The main job as far as the system goes today: a page drives the batch-print control through
# pagehost (registration, PARAM tags, a command, the status panel in the terminal, the close
# button, release with its debug log), then the signing library signs a document.
# Usage: scripts/main-job.sh [BUILD-DIR]   (default: build/ next to this script)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
pagehost="$build/tools/pagehost/pagehost"
control="$build/ventrapo/control/libventrapo.so"
for f in "$pagehost" "$control"; do
  [ -e "$f" ] || { echo "main-job: $f is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== the batch-print control in a page (status panel on the terminal)"
cat >"$work/page.txt" <<PAGE
register $control user
param ComServer http://127.0.0.1:8080/
param UserID demo-user
param JobID 1
create Ventrapo.pelboprn
get MultiplexExec
get ComServer
get ComServer_Port
put WorkFolder "$work/work/"
put Command "GetComputerName"
get DebugStatusString
put Command "ExecBatPrint"
snapshot $work/panel.png
click close
wait ExecDone 1 10000
get ExecDone
release
PAGE
VS_PLAT_ROOT="$work/root" VS_PLAT_NAME_PREFIX="mainjob$$" "$pagehost" "$work/page.txt" </dev/null
echo "== the control's debug log ($work/work/RorAZevo.Log, Shift-JIS shown as UTF-8)"
iconv -f CP932 -t UTF-8 "$work/work/RorAZevo.Log" | sed 's/^/  /'
[ -s "$work/panel.png" ] && echo "(panel snapshot written: $(stat -c %s "$work/panel.png") bytes)"

echo "== the signing library signs a document"
bash "$top/scripts/demo-sign.sh" "$build"
