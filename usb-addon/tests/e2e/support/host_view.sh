#!/bin/sh
# Runs a command in a mount namespace of its own, with the parts of the host that decide how the
# USB monitor listens set as a test asks: whether udev's daemon runs (libudev looks for its control
# socket in /run/udev) and which hardware database file libudev finds. Nothing changes outside.
#   host_view.sh <udev: running|stopped> <hwdb.bin file, or - for none> <LD_PRELOAD> command...
# Run it through `unshare --mount` (as root) or `unshare --mount --map-root-user`; the preload is
# set for the command alone, so that the mounts here see the real host.
set -eu
udev=$1 hwdb=$2 preload=$3
shift 3

mount -t tmpfs -o mode=0755 qv-run /run
if [ "$udev" = running ]; then
  mkdir /run/udev
  : >/run/udev/control
fi

# libudev opens the first of its database files that exists: each one the host has is covered,
# and the last place of its list, in /usr/lib/udev (made by the packages the set-up installs),
# holds ours.
database=/run/qv-hwdb.bin
if [ "$hwdb" = - ]; then : >"$database"; else cp "$hwdb" "$database"; fi
for file in /etc/systemd/hwdb/hwdb.bin /etc/udev/hwdb.bin /usr/lib/systemd/hwdb/hwdb.bin; do
  if [ -e "$file" ]; then mount --bind "$database" "$file"; fi
done
if [ ! -d /usr/lib/udev ]; then
  echo "host_view.sh: /usr/lib/udev is missing, no place for the hardware database" >&2
  exit 1
fi
mount -t tmpfs -o mode=0755 qv-udev-lib /usr/lib/udev
cp "$database" /usr/lib/udev/hwdb.bin

exec env LD_PRELOAD="$preload" "$@"
