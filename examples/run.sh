#!/usr/bin/env bash
# Runs the example: servicesim plays the service with batchprint.json on loopback, pagehost runs
# batchprint.page against it, and the documents print on an embedded printer "Office" (trays
# Upper and Lower) in a temporary folder. Shows the status panel as the page runs, then prints
# what the page read, what was printed and what the service was told; exits non-zero when the
# page failed or two documents did not print.
# Usage: examples/run.sh [DIR] [-v]
#        DIR: a build folder or an install prefix; default: the tree this script was installed
#        with, or build/ beside the sources; -v: pagehost shows the control's debug log
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Installed, the scripts' command-line conventions lie in lib/ beside this script.
if [ -e "$here/lib/cmdline.sh" ]; then
  source "$here/lib/cmdline.sh" "$0" "$@"
else
  source "$here/../scripts/lib/cmdline.sh" "$0" "$@"
fi
dir="" options=()
for a in "$@"; do
  case $a in
    -v) options+=("$a") ;;
    -*) cmdline_unknown "$a" ;;
    *) [ -z "$dir" ] || cmdline_unknown "$a"; dir=$a ;;
  esac
done
if [ -z "$dir" ]; then
  # Installed as PREFIX/share/ventrapo-sigmora/examples: the tree is PREFIX.
  dir=$here/../build
  [ -x "$here/../../../bin/pagehost" ] && dir=$here/../../..
fi
dir=$(cmdline_folder "$dir" "build folder or install prefix") || exit 1
if [ -x "$dir/bin/pagehost" ]; then  # an install prefix
  pagehost="$dir/bin/pagehost" servicesim="$dir/bin/servicesim"
  control="$dir/lib/libventrapo.so" engine="$dir/lib/libreportengine.so"
else
  pagehost="$dir/tools/pagehost/pagehost" servicesim="$dir/tools/servicesim/servicesim"
  control="$dir/ventrapo/control/libventrapo.so" engine="$dir/components/reportengine/libreportengine.so"
fi
for f in "$pagehost" "$servicesim" "$control" "$engine"; do
  [ -e "$f" ] || { echo "run.sh: $f is missing" >&2; exit 1; }
done

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export VS_PLAT_ROOT="$work/root" VS_PLAT_PRINT=embedded VS_PLAT_PRINTERS="$work/printers"
mkdir -p "$VS_PLAT_PRINTERS" "$work/work"
printf 'name=Office\nkind=local\nbin=256 Upper\nbin=257 Lower\n' >"$VS_PLAT_PRINTERS/office.printer"

"$servicesim" --scenario "$here/batchprint.json" --record "$work/requests.jsonl" \
  --port-file "$work/port" >"$work/servicesim.out" 2>&1 &
sim_pid=$!
# The port file appears once the server listens (or never, when it stopped).
while [ ! -s "$work/port" ] && kill -0 "$sim_pid" 2>/dev/null; do sleep 0.05; done
[ -s "$work/port" ] || { cat "$work/servicesim.out" >&2; exit 1; }

sed -e "s|@ENGINE@|$engine|" -e "s|@CONTROL@|$control|" -e "s|@PORT@|$(cat "$work/port")|" \
  -e "s|@WORK@|$work/work|" "$here/batchprint.page" >"$work/page.txt"
# The status panel (and with -v the debug log) on standard error, the page's results on output.
"$pagehost" "${options[@]}" "$work/page.txt" </dev/null

printed=$(ls "$VS_PLAT_PRINTERS"/*.jobs/*.record 2>/dev/null | wc -l)
echo "printed on Office: $printed documents"
for r in "$VS_PLAT_PRINTERS"/*.jobs/*.record; do
  [ -e "$r" ] && echo "  $(grep -E '^(title|bin|duplex|orientation|pages)=' "$r" | tr '\n' ' ')"
done
# Each result the service was told: the document and its print status (1 printed, 9 failed).
results=""
while read -r line; do
  id=$(echo "$line" | grep -o '"PrnReqID":"[^"]*"' | cut -d'"' -f4)
  sts=$(echo "$line" | grep -o '"PrnSts":"[^"]*"' | cut -d'"' -f4)
  results="$results $id=$sts"
done < <(grep '"prog":"UTL805320"' "$work/requests.jsonl" || true)
echo "results reported:$results"
[ "$printed" = 2 ] || { echo "run.sh: 2 documents should have printed" >&2; exit 1; }
