#!/bin/sh
# Runs a command where arm64 programs start as if native, under qemu-user:
#   arm64_emulation.sh ARM64_PROGRAM COMMAND...
# ARM64_PROGRAM (any arm64 program taking --version) tells whether the machine already hands arm64
# programs to qemu (binfmt_misc, as Debian's qemu-user-static sets up on a machine booted with
# systemd). If not, COMMAND runs in a user namespace with a binfmt_misc instance of its own
# (Linux 6.7 or later) that hands them to qemu-aarch64-static: nothing changes outside it, but in
# there only root (mapped to the caller) exists.
set -eu

# qemu-user-static's registration for aarch64 ELF programs, with its wrapper that keeps argv[0];
# F opens the emulator now, so it is found from other mount namespaces too.
register_qemu() {
  magic='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf ':qemu-aarch64:M:0:%s:%s:/usr/libexec/qemu-binfmt/aarch64-binfmt-P:FP' "$magic" "$mask" \
    >/proc/sys/fs/binfmt_misc/register
}

if [ "${1:-}" = --in-namespace ]; then
  shift 2
  if ! mount -t binfmt_misc qv-binfmt /proc/sys/fs/binfmt_misc 2>/dev/null; then
    echo "arm64_emulation.sh: arm64 programs do not run here, and this kernel has no binfmt_misc" \
         "of its own for user namespaces (Linux 6.7+); register qemu-aarch64 (qemu-user-static," \
         "binfmt-support) to run the arm64 checks" >&2
    exit 1
  fi
  register_qemu
  exec "$@"
fi

if "$1" --version >/dev/null 2>&1; then
  shift
  exec "$@"
fi
exec unshare --user --map-root-user --mount sh "$0" --in-namespace "$@"
