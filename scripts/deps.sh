#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing (apt-get, as root or
# through sudo).
# Usage: scripts/deps.sh
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
for a in "$@"; do cmdline_unknown "$a"; done
here=$(cd "$(dirname "$0")" && pwd)
missing=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=$(echo "$pkg" | xargs)
  [ -n "$pkg" ] || continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < "$here/packages.txt"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  log=$(mktemp)
  if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -40 "$log"
    echo "package installation failed" >&2
    exit 1
  fi
  rm -f "$log"
fi
