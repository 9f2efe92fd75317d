'use strict';
// The install step of both npm packages (copied into each one when it is packed). A package whose
// binary works on this machine needs nothing more; otherwise the binary is built from the sources
// inside the package with CMake and this machine's C++ compiler. The build uses only what npm
// installed beside the package (the Node-API headers, for the addon): nothing is downloaded.

const { spawnSync } = require('child_process');
const { name, binary } = require('./package.json');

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
  const result = spawnSync(loaded.path, args, { encoding: 'utf8' });
  if (result.status === status && result.stderr.includes(stderr)) return null;
  if (result.error) return `${loaded.path}: ${result.error.message}`;
  const ending = result.signal ? `was killed by ${result.signal}` : `exited with ${result.status}`;
  return `${loaded.path} ${ending}: ${result.stderr.trim()}`;
}

const unusable = whyUnusable();
if (unusable === null) process.exit(0);

function run(args) {
  const result = spawnSync('cmake', args, { cwd: __dirname, stdio: 'inherit' });
  if (result.status === 0) return;
  const why = result.error ? result.error.message : `cmake ${args[0]} failed`;
  process.stderr.write(`${name}: no binary that works here (${unusable}), and the build from ` +
                       `source failed (${why}). It needs CMake 3.20 or later, a C++17 compiler ` +
                       `and ${binary.needs}.\n`);
  process.exit(1);
}

run(['-S', '.', '-B', 'build', '-DCMAKE_BUILD_TYPE=Release']);
run(['--build', 'build', '--target', binary.target, '--parallel']);
const stillUnusable = whyUnusable();
if (stillUnusable !== null) {
  process.stderr.write(`${name}: the build from source does not work either: ${stillUnusable}\n`);
  process.exit(1);
}
