#!/usr/bin/env bash
# Builds this machine's prebuilt binaries, then packs both npm packages into DIR (default dist/).
# With --no-build it builds nothing and packs the prebuilt binaries that the packages' prebuilds/
# folders hold now: those built earlier here, or gathered from other machines (a CI job per
# platform), so that packing never needs every platform's build on one machine.
# Usage: scripts/pack.sh [--no-build] [DIR]
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
build=yes
if [[ ${1:-} == --no-build ]]; then
  build=no
  shift
fi
destination=$(realpath -m "${1:-dist}")
mkdir -p "$destination"

[[ $build == yes ]] && bash scripts/prebuild.sh
for package in usb-addon input-monitor; do
  platforms=("$package"/prebuilds/*/)
  platforms=("${platforms[@]%/}")
  echo "pack: $package with prebuilt binaries for: ${platforms[*]##*/}"
  (cd "$package" && npm pack --silent --pack-destination "$destination")
done
