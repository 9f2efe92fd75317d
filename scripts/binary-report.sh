#!/usr/bin/env bash
# What each Linux prebuilt binary needs from the machine it runs on: the shared libraries it
# names (NEEDED) and, for each library that versions its symbols (the C library, the C++
# runtime, libudev, ...), the highest version it uses.
# Then the floor that follows: the oldest glibc, and C++ runtime where it is not linked in, and
# the libraries a binary loads itself only when it needs them.
# The addon's exported symbols are listed too: exactly the two Node-API entry points.
# Every Linux architecture built here is reported (linux-x64, and linux-arm64 cross-built).
# Usage: scripts/binary-report.sh (after scripts/prebuild.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

shopt -s nullglob
binaries=(usb-addon/prebuilds/linux-*/qv_usb.node input-monitor/prebuilds/linux-*/QuorvelInputMonitor)
if ((${#binaries[@]} == 0)); then
  echo "binary-report: no Linux prebuilt binaries; run scripts/prebuild.sh first" >&2
  exit 1
fi
for binary in "${binaries[@]}"; do
  machine=$(readelf -h "$binary" | sed -n 's/^ *Machine: *//p')
  echo "$binary ($machine, $(stat -c %s "$binary") bytes)"
  readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/  needs: \1/p'
  versions=$(objdump -T "$binary" | grep -o '([A-Z][A-Z_]*_[0-9][0-9.]*)' | tr -d '()' | sort -uV)
  for family in $(sed 's/_[0-9.]*$//' <<<"$versions" | sort -u); do
    echo "  highest symbol version: $(grep "^${family}_[0-9]" <<<"$versions" | tail -1)"
  done
  # The floor: the oldest C library (and, where it is not linked in, C++ runtime) it runs with.
  floor="glibc $(grep '^GLIBC_[0-9]' <<<"$versions" | tail -1 | sed 's/^GLIBC_//')"
  if readelf -d "$binary" | grep -q 'NEEDED.*\[libstdc++'; then
    floor+=", $(grep '^GLIBCXX_[0-9]' <<<"$versions" | tail -1) of the C++ runtime"
  else
    floor+=", C++ runtime linked in"
  fi
  echo "  floor: $floor"
  # Libraries it loads itself when a path needs them (dlopen): not needed to start.
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  loaded=$(strings -a "$binary" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' |
             grep -vxF -e "$needed" | sort -u | xargs || true)
  [[ -n $loaded ]] && echo "  loads when needed: $loaded"
  if [[ $binary == *.node ]]; then
    echo "  exports: $(nm -D --defined-only "$binary" | awk '{print $3}' | sort | xargs)"
  fi
done
