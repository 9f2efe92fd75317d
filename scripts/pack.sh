#!/usr/bin/env bash
# Builds this machine's prebuilt binaries, then packs both npm packages into DIR (default dist/).
# Usage: scripts/pack.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
destination=$(realpath -m "${1:-dist}")
mkdir -p "$destination"

bash scripts/prebuild.sh
for package in usb-addon input-monitor; do
  (cd "$package" && npm pack --silent --pack-destination "$destination")
done
