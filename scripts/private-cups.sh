#!/usr/bin/env bash
# A private CUPS server in a folder of its own, for the tests and the main job: it listens only
# on DIR/sock (clients: CUPS_SERVER=DIR/sock), its queues print through the folder backend into
# DIR/out, one PDF and one record per job.
#
#   private-cups.sh start DIR QUEUE...     prepares DIR, starts cupsd, waits until it answers,
#                                          adds the queues; prints cupsd's process id
#   private-cups.sh stop DIR               stops the cupsd that start left running
#   private-cups.sh prepare DIR            only the folder (configuration, test PPD, backend)
#   private-cups.sh queue DIR [--raw] QUEUE...
#                                          adds queues to a running server; --raw: without a PPD
#
# Queues with the test PPD have the trays Upper, Lower, Manual, MPT ("Multi-Purpose Tray
# (MPT)") and Tray5 (a long Japanese name), and duplex. The backend is VS_FOLDER_BACKEND, else
# build/tools/cupsbackend/vs_folder_backend (scripts/build.sh vs_folder_backend builds it).
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
top=$(cd "$(dirname "$0")/.." && pwd)

prepare() {
  local d=$1
  local backend=${VS_FOLDER_BACKEND:-$top/build/tools/cupsbackend/vs_folder_backend}
  [ -x "$backend" ] || { echo "private-cups: no backend at $backend; build first" >&2; exit 1; }
  mkdir -p "$d"/{bin/backend,spool,cache,state,log,out}
  chmod 0755 "$d" "$d/bin" "$d/bin/backend"
  chmod 0777 "$d/out"
  ln -sfn /usr/lib/cups/daemon "$d/bin/daemon"
  ln -sfn /usr/lib/cups/filter "$d/bin/filter"
  # A backend file owned by root with mode 0700 runs as root and may write the output folder.
  install -m 0700 "$backend" "$d/bin/backend/folder"
  cat >"$d/cups-files.conf" <<CONF
ServerRoot $d
ServerBin $d/bin
DataDir /usr/share/cups
CacheDir $d/cache
StateDir $d/state
RequestRoot $d/spool
TempDir $d/spool
ErrorLog $d/log/error_log
AccessLog $d/log/access_log
PageLog $d/log/page_log
FileDevice Yes
User lp
Group lp
SystemGroup root
CONF
  cat >"$d/cupsd.conf" <<CONF
LogLevel warn
Listen $d/sock
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  # A PDF goes to the backend as it is: no filter is needed or installed. The PPD's texts are
  # Shift-JIS, as a Japanese printer's PPD has them.
  iconv -f UTF-8 -t CP932 >"$d/tray.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: JIS83-RKSJ
*PCFileName: "TRAY.PPD"
*Manufacturer: "Test"
*Product: "(Tray Printer)"
*ModelName: "Test Tray Printer"
*ShortNickName: "Test Tray Printer"
*NickName: "Test Tray Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "12 12 583 830"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*OpenUI *InputSlot/Paper Source: PickOne
*OrderDependency: 20 AnySetup *InputSlot
*DefaultInputSlot: Upper
*InputSlot Upper/Upper Tray: "<</MediaPosition 0>>setpagedevice"
*InputSlot Lower/Lower Tray: "<</MediaPosition 1>>setpagedevice"
*InputSlot Manual/Manual Feed: "<</ManualFeed true>>setpagedevice"
*InputSlot MPT/Multi-Purpose Tray (MPT): "<</MediaPosition 3>>setpagedevice"
*InputSlot Tray5/A上段トレイ手差し用の長いトレイ名: "<</MediaPosition 4>>setpagedevice"
*CloseUI: *InputSlot
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 30 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
PPD
}

queue() {
  local d=$1; shift
  local ppd=(-P "$d/tray.ppd")
  if [ "${1:-}" = "--raw" ]; then ppd=(); shift; fi
  local q
  for q in "$@"; do
    # lpadmin warns that PPD drivers are deprecated; they still work.
    CUPS_SERVER="$d/sock" lpadmin -p "$q" -E -v "folder:$d/out" "${ppd[@]}" 2>>"$d/log/lpadmin.log"
  done
}

start() {
  local d=$1; shift
  prepare "$d"
  cupsd -f -c "$d/cupsd.conf" -s "$d/cups-files.conf" </dev/null >>"$d/log/cupsd.out" 2>&1 &
  local pid=$!
  echo "$pid" >"$d/cupsd.pid"
  local i
  for i in $(seq 1 200); do
    if CUPS_SERVER="$d/sock" lpstat -r >/dev/null 2>&1; then
      [ $# -eq 0 ] || queue "$d" "$@"
      echo "$pid"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "private-cups: cupsd did not answer; see $d/log" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}

stop() {
  local d=$1 pid
  [ -f "$d/cupsd.pid" ] || { echo "private-cups: no cupsd.pid in $d" >&2; exit 1; }
  pid=$(cat "$d/cupsd.pid")
  kill "$pid" 2>/dev/null || true
  local i
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { rm -f "$d/cupsd.pid"; return 0; }
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$d/cupsd.pid"
}

case ${1:-} in
  start | stop | prepare | queue) ;;
  "") echo "private-cups: a command is needed (start, stop, prepare or queue)" >&2
      echo "Try 'private-cups.sh --help'." >&2; exit 2 ;;
  *) cmdline_unknown "$1" ;;
esac
cmd=$1; shift
[ $# -ge 1 ] || { echo "private-cups: $cmd needs a folder" >&2; exit 2; }
case $1 in -*) cmdline_unknown "$1" ;; esac
case $cmd in stop | prepare) [ $# -le 1 ] || cmdline_unknown "$2" ;; esac
for a in "${@:2}"; do
  case $cmd:$a in queue:--raw) ;; *:-*) cmdline_unknown "$a" ;; esac
done
dir=$(mkdir -p "$1" && cd "$1" && pwd); shift
case "$cmd" in
  start) start "$dir" "$@" ;;
  stop) stop "$dir" ;;
  prepare) prepare "$dir" ;;
  queue) queue "$dir" "$@" ;;
esac
