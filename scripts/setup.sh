#!/usr/bin/env bash
# Installs what the build needs (Debian packages, npm packages) and builds everything into build/.
# Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config git libgtest-dev libgmock-dev googletest
          libinput-dev libudev-dev libevdev-dev libsystemd-dev libx11-dev libxi-dev libxtst-dev
          umockdev libumockdev-dev util-linux xvfb xdotool x11-xserver-utils xinput libinput-tools)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: these Debian packages are missing: ${missing[*]}" >&2
    echo "setup: install them as root with: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [[ ! -d node_modules/node-addon-api || package-lock.json -nt node_modules ]]; then
  npm ci --no-audit --no-fund
fi
# A host project that installs the addon's package fetches the full npm metadata of its
# dependencies, where npm ci caches only an abbreviated form: cache it too, so that the package
# tests can install offline.
addon_dependencies=$(node -p "Object.entries(require('./usb-addon/package.json').dependencies)
                              .map(([name, version]) => name + '@' + version).join(' ')")
npm cache add --offline $addon_dependencies >/dev/null 2>&1 || npm cache add $addon_dependencies

# build_variant DIR SANITIZER: configures and builds one tree.
build_variant() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE="$2" >/dev/null
  cmake --build "$1" -j "$(nproc)"
}

build_variant build ""
