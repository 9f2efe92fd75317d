'use strict';
// The install step of both npm packages (copied into each one when it is packed).
//   - The package holds a prebuilt binary for this platform: it stays, and nothing is built. A
//     host that only bundles us (an Electron app built in a slim container, or on Linux for its
//     Windows users) must never see its install fail over us: if the binary cannot be used on
//     this machine, a warning says why and how to build from source, and the install succeeds.
//   - It holds none: the binary is built from the sources inside the package with CMake and this
//     machine's C++ compiler, and the install fails if that build fails, since nothing would
//     work then. The build uses only what the package brings (the addon's Node-API headers are
//     bundled in it): nothing is downloaded.
// `npm rebuild <name> --build-from-source` builds from source where a prebuilt binary is shipped
// too (a failed build then only warns, and the prebuilt binary stays).

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { name, binary } = require('./package.json');

// macOS binaries are universal (x86_64 and arm64 in one file).
const platform = process.platform === 'darwin' ? 'darwin-x64+arm64'
                                               : `${process.platform}-${process.arch}`;
const prebuilt = path.join(__dirname, 'prebuilds', platform,
                           process.platform === 'win32' ? binary.windowsFile : binary.file);
const fromSource = ['true', '1'].includes(process.env.npm_config_build_from_source);
const rebuild = `npm rebuild ${name} --build-from-source`;
const needs = `CMake 3.20 or later, a C++17 compiler and ${binary.needs}`;

// Why the package's binary cannot be used here, or null when it can. The addon must load; a
// program (`binary.runs`) must also run: a binary that is there may still miss a library or need
// a newer C library than this machine has, which only running it shows.
function whyUnusable() {
  let loaded;
  try {
    delete require.cache[require.resolve(__dirname)];
    loaded = require(__dirname);
  } catch (error) {
    return error.message;
  }
  if (!binary.runs) return null;
  const { args, status, stderr } = binary.runs;
  // Bounded, so that a program that hangs here cannot hang the host's install.
  const result = spawnSync(loaded.path, args, { encoding: 'utf8', timeout: 60000 });
  if (result.status === status && result.stderr.includes(stderr)) return null;
  if (result.error) return `${loaded.path}: ${result.error.message}`;
  const ending = result.signal ? `was killed by ${result.signal}` : `exited with ${result.status}`;
  return `${loaded.path} ${ending}: ${result.stderr.trim()}`;
}

function warn(message) {
  process.stderr.write(`${name}: warning: ${message}\n`);
}

// Builds the binary from source; null when it was built and works, else why not.
function buildFromSource() {
  for (const args of [['-S', '.', '-B', 'build', '-DCMAKE_BUILD_TYPE=Release'],
                      ['--build', 'build', '--target', binary.target, '--parallel']]) {
    const result = spawnSync('cmake', args, { cwd: __dirname, stdio: 'inherit' });
    if (result.status !== 0) {
      return `the build from source failed (${result.error ? result.error.message
                                                           : `cmake ${args[0]} failed`})`;
    }
  }
  const unusable = whyUnusable();
  return unusable === null ? null : `the build from source does not work: ${unusable}`;
}

function install() {
  if (fs.existsSync(prebuilt)) {
    if (fromSource) {
      const failed = buildFromSource();
      if (failed !== null) warn(`${failed}; the prebuilt binary for ${platform} stays.`);
      return 0;
    }
    const unusable = whyUnusable();
    if (unusable !== null) {
      warn(`the prebuilt binary for ${platform} cannot be used on this machine (${unusable}). ` +
           `It stays in place; to build from source instead (${needs}): ${rebuild}`);
    }
    return 0;
  }
  const failed = buildFromSource();
  if (failed === null) return 0;
  process.stderr.write(`${name}: no prebuilt binary for ${platform} in this package, and ` +
                       `${failed}. It needs ${needs}.\n`);
  return 1;
}

try {
  process.exitCode = install();
} catch (error) {
  // Only where no prebuilt binary could be used anyway does an unexpected error fail the install.
  if (fs.existsSync(prebuilt)) {
    warn(`the install step failed (${error.message}); the prebuilt binary for ${platform} stays.`);
  } else {
    throw error;
  }
}
