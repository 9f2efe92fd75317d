#!/usr/bin/env bash
# The steps that scripts/setup-demo.sh and scripts/setup.sh share, sourced by both: the Debian
# packages the demo needs, installing missing Debian packages, and the npm build dependencies.

# What the demo builds and runs: the compiler and CMake, the libraries of both components, and
# umockdev with GoogleTest for the testbeds that simulate devices where the machine has none (the
# testbeds are built only where GoogleTest is installed).
demo_packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libinput-dev libudev-dev
               libsystemd-dev libx11-dev libxi-dev libxrandr-dev umockdev libumockdev-dev util-linux)
command -v node >/dev/null 2>&1 || demo_packages+=(nodejs)
command -v npm >/dev/null 2>&1 || demo_packages+=(npm)

# install_debian_packages [--architecture ARCH] PACKAGE...: installs those not installed yet
# (adding the foreign architecture ARCH first, if given). Not root, or no apt-get: prints the
# command that would do it and fails.
install_debian_packages() {
  local architecture=""
  if [[ ${1:-} == --architecture ]]; then
    architecture=$2
    shift 2
  fi
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
    local prefix=""
    [[ -n $architecture ]] && prefix="dpkg --add-architecture $architecture && apt-get update && "
    echo "setup: install them as root with: ${prefix}apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  if [[ -n $architecture ]] && ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    dpkg --add-architecture "$architecture"
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The npm build dependencies of package.json (the Node-API headers, and TypeScript with Node.js's
# type definitions for the type tests), as the lock file pins them.
install_npm_packages() {
  if [[ ! -d node_modules/node-addon-api || package-lock.json -nt node_modules ]]; then
    npm ci --no-audit --no-fund
  fi
}
