#!/usr/bin/env bash
# Each script of scripts/ and examples/run.sh, as the README says: --help prints its usage on
# standard output (status 0), --version "NAME VERSION" (status 0), an argument it does not take
# is named on standard error (status 2); none of them configures, builds or installs anything
# first. The scripts that take a build folder name one that is not there in a plain line
# (status 1). The scripts run from a copy of the tree's scripts, examples and top
# CMakeLists.txt: a file or folder that appears there (build/, build-tsan/, ...) fails the case.
# Usage: command_line.sh SOURCE-DIR VERSION
set -euo pipefail
src=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree="$tmp/tree"
mkdir -p "$tree"
cp -r "$src/scripts" "$src/examples" "$src/CMakeLists.txt" "$tree"/
(cd "$tree" && find . | sort) >"$tmp/before"

fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }
# run SCRIPT ARG: status, standard output and standard error of one call into $tmp/{rc,out,err}.
run() {
  set +e
  (cd "$tmp" && bash "$tree/$1" "$2" </dev/null >"$tmp/out" 2>"$tmp/err")
  echo $? >"$tmp/rc"
  set -e
  (cd "$tree" && find . | sort) >"$tmp/after"
  cmp -s "$tmp/before" "$tmp/after" || problem "$1 $2 left files: $(comm -13 "$tmp/before" "$tmp/after" | head -3 | xargs)"
}

scripts=(examples/run.sh)
for f in "$tree"/scripts/*.sh; do scripts+=("scripts/$(basename "$f")"); done
[ ${#scripts[@]} -ge 11 ] || problem "only ${#scripts[@]} scripts found"

for s in "${scripts[@]}"; do
  name=$(basename "$s")
  run "$s" --help
  first=$(sed -n '2s/^# \{0,1\}//p' "$tree/$s")
  [ "$(cat "$tmp/rc")" = 0 ] || problem "$s --help: status $(cat "$tmp/rc")"
  [ "$(head -1 "$tmp/out")" = "$first" ] || problem "$s --help: does not begin with its opening comment"
  grep -q "$name" "$tmp/out" || problem "$s --help: the usage does not name $name"
  [ ! -s "$tmp/err" ] || problem "$s --help: wrote on standard error: $(head -1 "$tmp/err")"

  run "$s" --version
  [ "$(cat "$tmp/rc")" = 0 ] || problem "$s --version: status $(cat "$tmp/rc")"
  [ "$(cat "$tmp/out")" = "$name $version" ] || problem "$s --version: '$(cat "$tmp/out")'"

  run "$s" --bogus
  [ "$(cat "$tmp/rc")" = 2 ] || problem "$s --bogus: status $(cat "$tmp/rc")"
  grep -q "unknown argument '--bogus'" "$tmp/err" || problem "$s --bogus: not named: $(head -1 "$tmp/err")"
  [ ! -s "$tmp/out" ] || problem "$s --bogus: wrote on standard output"
done

for s in scripts/main-job.sh scripts/demo-sign.sh examples/run.sh; do
  name=$(basename "$s")
  case $s in
    examples/*) expected="$name: no build folder or install prefix at '$tmp/none'" ;;
    *) expected="$name: no build folder at '$tmp/none'" ;;
  esac
  run "$s" "$tmp/none"
  [ "$(cat "$tmp/rc")" = 1 ] || problem "$s (missing folder): status $(cat "$tmp/rc")"
  [ "$(cat "$tmp/err")" = "$expected" ] || problem "$s (missing folder): '$(cat "$tmp/err")'"
  [ ! -s "$tmp/out" ] || problem "$s (missing folder): wrote on standard output"
done
[ "$fail" = 0 ] && echo "${#scripts[@]} scripts: --help, --version and an unknown argument as documented; a missing build folder named"
exit $fail
