#!/usr/bin/env bash
# cmake --install into a temporary prefix, the prefix moved elsewhere, then the installed example
# run without arguments (the installed pagehost and servicesim). No installed file may name the build folder.
# Usage: install_runs_example.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/first" >"$tmp/install.log"
mv "$tmp/first" "$tmp/moved"
prefix="$tmp/moved"
for f in bin/pagehost bin/servicesim lib/libventrapo.so lib/Sigmora.so lib/Zorvex.so \
  lib/libreportengine.so lib/libsigner.so lib/libplat_kernel.so examples; do
  [ -e "$prefix/$f" ] || [ -e "$prefix/share/ventrapo-sigmora/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
for f in "$prefix"/bin/* "$prefix"/lib/*.so; do
  runpath=$(readelf -d "$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  case $runpath in *"$build"*) echo "$f: run path names the build folder: $runpath" >&2; exit 1 ;; esac
done
"$prefix/bin/pagehost" --version
# The installed example finds the tree it was installed with.
example="$prefix/share/ventrapo-sigmora/examples/run.sh"
bash "$example" --version
bash "$example"
