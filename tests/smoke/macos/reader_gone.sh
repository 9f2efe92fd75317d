#!/usr/bin/env bash
# The program's reader-gone watch on macOS: reader_gone.sh BUILD_DIR (a native CMake build).
# A reader that takes the first line and goes must end the watching probe, with no further write
# to tell it; a standard output closed from the start must end the probe and the program at once.
set -euo pipefail
probe=$1/tests/smoke/macos/reader_watch_probe
program=$1/input-monitor/QuorvelInputMonitor
status=$(mktemp)

# head ends after the first line; the probe then writes nothing more, so only its watch ends it.
{ "$probe"; echo $? > "$status"; } | head -n 1
if [[ $(cat "$status") != 3 ]]; then
  echo "probe: exit $(cat "$status") after its reader went" >&2
  exit 1
fi

set +e
"$probe" >&-
probe_code=$?
"$program" --mode keyboard >&-
program_code=$?
set -e
# The program ends as a write to the closed pipe would end it: SIGPIPE (128 + 13).
[[ $probe_code == 3 && $program_code == 141 ]] ||
  { echo "closed output: probe exit $probe_code, program exit $program_code" >&2; exit 1; }
echo "reader gone: the watch ended both"
