'use strict';
// The install step of both npm packages (copied into each one when it is packed). A package that
// ships a binary this machine can use needs nothing more; otherwise the binary is built from the
// sources inside the package with CMake and this machine's C++ compiler. The build uses only what
// npm installed beside the package (the Node-API headers, for the addon): nothing is downloaded.

const { spawnSync } = require('child_process');
const { name, binary } = require('./package.json');

try {
  require(__dirname);
  process.exit(0);
} catch (error) {
  // No usable binary: build one.
}

function run(args) {
  const result = spawnSync('cmake', args, { cwd: __dirname, stdio: 'inherit' });
  if (result.status === 0) return;
  const why = result.error ? result.error.message : `cmake ${args[0]} failed`;
  process.stderr.write(`${name}: no prebuilt binary for this platform, and the build from source ` +
                       `failed (${why}). It needs CMake 3.20 or later, a C++17 compiler and ` +
                       `${binary.needs}.\n`);
  process.exit(1);
}

run(['-S', '.', '-B', 'build', '-DCMAKE_BUILD_TYPE=Release']);
run(['--build', 'build', '--target', binary.target, '--parallel']);
require(__dirname);
