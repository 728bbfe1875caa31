#!/usr/bin/env bash
# The main job: a page runs a batch print through the control against the simulated service on
# loopback, printing on a private CUPS server (or the embedded printer set where cupsd is not
# installed); then the script checks what came out of the printers, what the service was told
# and the log archive it received, and prints one summary line. Then the signing library signs
# a document.
# Usage: scripts/main-job.sh [BUILD-DIR]   (default: build/ next to this script)
#        MAINJOB_PRINTERS=embedded: print on the embedded printer set even where cupsd is installed
#        MAINJOB_KEEP=DIR: the job's folder is DIR (new or empty) and stays after the job
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
[ $# -le 1 ] || cmdline_unknown "$2"
case ${1:-} in -*) cmdline_unknown "$1" ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cmdline_folder "${1:-$top/build}" "build folder") || exit 1
pagehost="$build/tools/pagehost/pagehost"
servicesim="$build/tools/servicesim/servicesim"
control="$build/ventrapo/control/libventrapo.so"
engine="$build/components/reportengine/libreportengine.so"
for f in "$pagehost" "$servicesim" "$control" "$engine"; do
  [ -e "$f" ] || { echo "main-job: $f is missing; build first" >&2; exit 1; }
done

if [ -n "${MAINJOB_KEEP:-}" ]; then
  mkdir -p "$MAINJOB_KEEP"
  work=$(cd "$MAINJOB_KEEP" && pwd)
  # The checks count what is in the folder: an earlier run's files would be counted too.
  [ -z "$(ls -A "$work")" ] || { echo "main-job: MAINJOB_KEEP folder $work is not empty" >&2; exit 2; }
else
  work=$(mktemp -d)
fi
sim_pid=""
cups_dir=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  [ -n "$cups_dir" ] && bash "$top/scripts/private-cups.sh" stop "$cups_dir" >/dev/null 2>&1 || true
  [ -n "${MAINJOB_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# ---- the printers ---------------------------------------------------------------------------
# Three printers with trays (CUPS: the PPD's Upper, Lower, Manual, ...). Both number a printer's
# trays from bin 256 up; a job's TrayNo is the number the inventory registered, the bin plus 1.
printers=("Office-A" "経理部_B" "Warehouse")
export VS_PLAT_ROOT="$work/root"
export VS_PLAT_NAME_PREFIX="mainjob$$"
# MAINJOB_PRINTERS=embedded uses the embedded set even where cupsd is installed.
if [ "${MAINJOB_PRINTERS:-}" != embedded ] && command -v cupsd >/dev/null 2>&1 &&
  [ -x /usr/lib/cups/daemon/cups-exec ]; then
  backend="cups"
  cups_dir="$work/cups"
  bash "$top/scripts/private-cups.sh" start "$cups_dir" "${printers[@]}" >/dev/null
  export CUPS_SERVER="$cups_dir/sock" VS_PLAT_PRINT=cups
  trays=("Upper" "Lower" "Manual")
else
  backend="embedded"
  export VS_PLAT_PRINT=embedded VS_PLAT_PRINTERS="$work/printers"
  mkdir -p "$VS_PLAT_PRINTERS"
  i=0
  for p in "${printers[@]}"; do
    printf 'name=%s\nkind=local\nbin=256 Upper\nbin=257 Lower\nbin=258 Manual\n' "$p" >"$VS_PLAT_PRINTERS/p$i.printer"
    i=$((i + 1))
  done
  trays=("Upper" "Lower" "Manual")
fi

# ---- the service: 20 documents, a marker entry and a few faults -------------------------------
# R05: the service cannot make its print data (status -2: code 173, reported as failed).
# R09: its download is dropped once and fetched again. R13: its print data is made slowly
# (registration polled until ready). ERROR_ZEIMU: a marker entry (code 171, never reported).
scenario="$work/scenario.json"
expect="$work/expect.txt"  # PrnReqID printer tray duplex orientation pages
: >"$expect"
{
  echo '{"jobs": ['
  for n in $(seq 1 20); do
    id=$(printf 'R%02d' "$n")
    p=${printers[$((n % 3))]}
    tray=$(((n % 3) + 1))  # the tray's position; its bin is 255 + tray
    duplex=$(((n % 3) + 1))
    orient=$(((n % 2) + 1))
    pages=$(((n % 6) + 1))
    extra=""
    [ "$id" = R05 ] && extra=', "make": {"status": "-2"}'
    [ "$id" = R13 ] && extra=', "make": {"status": "-4"}, "register": [{"StatusCode": "0"}, {"StatusCode": "1"}]'
    printf '  {"PrnReqID": "%s", "TantoNCD": "T%02d", "PrnName": "%s", "TrayNo": "%d", "TrayName": "%s", "PrnSvrName": "", "Duplex": "%d", "Orientation": "%d", "PrnSeq": "%d", "GroupName": "Group %d", "KaishaName": "Company %d", "ReportName": "Report %d", "FilePath": "null", "PrnSts": "0", "pdf": {"pages": %d, "title": "Report %d", "author": "Main job"}%s},\n' \
      "$id" "$n" "$p" "$((256 + tray))" "${trays[$((tray - 1))]}" "$duplex" "$orient" "$n" "$((n % 4))" "$n" "$n" "$pages" "$n" "$extra"
    [ "$id" = R05 ] || echo "$id $p $tray $duplex $orient $pages" >>"$expect"
  done
  echo '  {"PrnReqID": "ERROR_ZEIMU", "TantoNCD": "T99"}'
  echo '],'
  # The printers were registered from another PC before: the page is asked to register again.
  echo ' "survey": {"PrinterCount": "2", "CliName": "OLD-PC"},'
  echo " \"pdf\": {\"data_file\": \"archive.zip\"},"
  echo ' "replies": [{"match": {"prog": "UTL805310", "PrnReqID": "R09"}, "drop": true, "times": 1}]}'
} >"$scenario"
# The PDF archive the service hands out: three small documents, zipped.
for n in 1 2 3; do printf '%%PDF-1.4 document %d of the archive\n' "$n" >"$work/doc$n.pdf"; done
(cd "$work" && zip -q archive.zip doc1.pdf doc2.pdf doc3.pdf)

mkdir -p "$work/uploads" "$work/work"
"$servicesim" --scenario "$scenario" --record "$work/requests.jsonl" --port-file "$work/port" \
  --uploads "$work/uploads" >"$work/servicesim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "main-job: servicesim did not start" >&2; cat "$work/servicesim.out" >&2; exit 1; }
port=$(cat "$work/port")

# ---- the page ---------------------------------------------------------------------------------
echo "== the PC's printers registered, a batch print run and a PDF archive, in a page ($backend printers; the status panel on the terminal)"
cat >"$work/page.txt" <<PAGE
register $engine
register $control user
param ComServer http://127.0.0.1:$port/Ruvix/print/
param UserID demo-user
param JobID 1
param SocietyNCD S001
param KaishaNCD K001
param SoshikiKbn 1
create Ventrapo.pelboprn
put WorkFolder "$work/work/"
put PollingRetryWaitTime 1
put DLID "42"
put Command "EnumPrinter"
click button2 600000
click button1 600000
wait ExecDone 1 600000
put ExecDone 0
put Command "ExecBatPrint"
snapshot $work/panel-start.png
click button2 600000
snapshot $work/panel-details.png
click button1 60000
wait ExecDone 1 60000
put ExecDone 0
answer ok "$work/downloaded.zip"
put Command "PDFDownload"
wait ExecDone 1 60000
put Command "SetIE_Enable"
release
PAGE
"$pagehost" "$work/page.txt" </dev/null

# ---- what came out ------------------------------------------------------------------------------
fail=0
problem() { echo "main-job: $*" >&2; fail=1; }
sides_of() { case $1 in 1) echo one-sided ;; 2) echo two-sided-long-edge ;; 3) echo two-sided-short-edge ;; esac; }

printed=0
pages_total=0
while read -r id p tray duplex orient pages; do
  if [ "$backend" = cups ]; then
    rec=$(grep -l "^title=$id\$" "$cups_dir"/out/job-*.txt 2>/dev/null || true)
    [ "$(echo "$rec" | grep -c .)" = 1 ] || { problem "$id: printed $(echo "$rec" | grep -c .) times"; continue; }
    opts=$(grep '^options=' "$rec")
    grep -q "^queue=$p\$" "$rec" || problem "$id: not on $p"
    [[ " ${opts#options=} " == *" InputSlot=${trays[$((tray - 1))]} "* ]] || problem "$id: tray: $opts"
    [[ " ${opts#options=} " == *" sides=$(sides_of "$duplex") "* ]] || problem "$id: sides: $opts"
    [[ " ${opts#options=} " == *" orientation-requested=$((orient + 2)) "* ]] || problem "$id: orientation: $opts"
    pdf=${rec%.txt}.pdf
  else
    rec=$(grep -l "^title=$id\$" "$VS_PLAT_PRINTERS"/*.jobs/job-*.record 2>/dev/null || true)
    [ "$(echo "$rec" | grep -c .)" = 1 ] || { problem "$id: printed $(echo "$rec" | grep -c .) times"; continue; }
    grep -q "^printer=$p\$" "$rec" || problem "$id: not on $p"
    grep -q "^bin=$((255 + tray))\$" "$rec" || problem "$id: tray: $(grep '^bin=' "$rec")"
    grep -q "^duplex=$duplex\$" "$rec" || problem "$id: duplex: $(grep '^duplex=' "$rec")"
    grep -q "^orientation=$orient\$" "$rec" || problem "$id: orientation: $(grep '^orientation=' "$rec")"
    pdf=${rec%.record}.pdf
  fi
  got=$(qpdf --show-npages "$pdf" 2>/dev/null || echo "?")
  [ "$got" = "$pages" ] || problem "$id: $got pages, $pages expected"
  printed=$((printed + 1))
  pages_total=$((pages_total + got))
done <"$expect"

# The printers registered: every printer with every tray of it, on the service's side.
reg=$(grep '"prog":"UTL805120"' "$work/requests.jsonl" || true)
[ "$(echo "$reg" | grep -c .)" = 1 ] || problem "the printers were registered $(echo "$reg" | grep -c .) times"
if [ "$backend" = cups ]; then trays_each=5; else trays_each=3; fi
registered=$(echo "$reg" | grep -o '"PrnName":"[^"]*"' | wc -l)
[ "$registered" = $((${#printers[@]} * trays_each)) ] || problem "$registered trays registered, $((${#printers[@]} * trays_each)) expected"
for p in "${printers[@]}"; do
  [ "$(echo "$reg" | grep -o "\"PrnName\":\"$p\"" | wc -l)" = "$trays_each" ] || problem "$p: not every tray registered"
done
# The tray numbers the jobs carried are the ones registered for their printers.
while read -r id p tray duplex orient pages; do
  echo "$reg" | grep -q "\"PrnName\":\"$p\",\"TrayName\":\"[^\"]*\",\"TrayNo\":$((256 + tray))[,}]" ||
    problem "$id: TrayNo $((256 + tray)) was not registered for $p"
done <"$expect"

# What the service was told: every job's result once, the failed one as failed; never a marker.
results=$(grep '"prog":"UTL805320"' "$work/requests.jsonl" || true)
reported=$(echo "$results" | grep -c '"PrnReqID"' || true)
for n in $(seq 1 20); do
  id=$(printf 'R%02d' "$n")
  c=$(echo "$results" | grep -c "\"PrnReqID\":\"$id\"" || true)
  [ "$c" = 1 ] || problem "$id: reported $c times"
done
echo "$results" | grep -q ERROR_ZEIMU && problem "the marker entry was reported"
failed_ok=$(echo "$results" | grep '"PrnReqID":"R05"' | grep -c '"PrnSts":"9"' || true)
[ "$failed_ok" = 1 ] || problem "R05 was not reported as failed"

# The panel's pictures show the screens they are named after: pagehost writes the panel's text
# rendering of the moment it drew into each picture (its "Description" text, one "| " line per
# item). The start is one of the batch print's own screens (list receive or progress); the
# details are the detail list, its rows the failed document and the marker entry.
shows() { grep -a -q -x -- "$2" "$work/$1"; }
shows panel-start.png '| 一括印刷リスト受信' || shows panel-start.png '| 一括印刷' ||
  problem "panel-start.png does not show the batch print screen"
shows panel-details.png '| 一括印刷詳細' && shows panel-details.png '|       (2 rows)' &&
  grep -a -q '^|  *エラー.*Report 5 |' "$work/panel-details.png" ||
  problem "panel-details.png does not show the detail list with the failed document"

# The log archive that went up at release.
archives=("$work"/uploads/*.zip)
entries=0
if [ -e "${archives[0]}" ]; then
  for a in "${archives[@]}"; do
    unzip -tq "$a" >/dev/null || problem "$(basename "$a") is not a valid zip archive"
    entries=$((entries + $(unzip -Z1 "$a" | grep -c .)))
  done
  unzip -Z1 "${archives[0]}" | grep -qx 'RorAZevo.Log' || problem "the archive holds no RorAZevo.Log"
else
  problem "no log archive was uploaded"
fi

# The PDF archive, saved where the page said.
if cmp -s "$work/archive.zip" "$work/downloaded.zip" && unzip -tq "$work/downloaded.zip" >/dev/null; then
  pdf_entries=$(unzip -Z1 "$work/downloaded.zip" | grep -c .)
else
  problem "the PDF archive was not saved whole"
  pdf_entries=0
fi

# N and a noun, the noun singular for one: count 1 entry entries -> "1 entry".
count() { if [ "$1" = 1 ]; then echo "1 $2"; else echo "$1 $3"; fi; }
echo "main job: $(count ${#printers[@]} printer printers) with $(count "$registered" tray trays) registered, $(count "$printed" document documents) printed ($(count "$pages_total" page pages)) on $backend printers, 1 failure and 1 marker as expected, $(count "$reported" result results) reported, log archive with $(count "$entries" entry entries), PDF archive with $(count "$pdf_entries" document documents)"
if [ "$backend" = cups ]; then documents="$cups_dir/out"; else documents="$VS_PLAT_PRINTERS/*.jobs"; fi
if [ -n "${MAINJOB_KEEP:-}" ]; then
  echo "main job: kept in $work: printed documents in $documents, requests recorded in $work/requests.jsonl, log archives in $work/uploads, PDF archive in $work/downloaded.zip, debug log in $work/work, status panel pictures in $work/panel-*.png"
else
  echo "main job: printed documents, records and archives were in $work (removed at exit; MAINJOB_KEEP=DIR keeps them)"
fi
[ "$fail" = 0 ] || { echo "main-job: the run differs from what the scenario expects" >&2; exit 1; }

echo "== the signing library signs a document"
bash "$top/scripts/demo-sign.sh" "$build"
