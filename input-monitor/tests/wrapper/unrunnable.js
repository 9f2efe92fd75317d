'use strict';
// A copy of the program that cannot run on this machine, as a prebuilt binary meets a machine
// that lacks one of its libraries: the loader refuses it with exit code 127 and a message.

const fs = require('node:fs');
const path = require('node:path');

// Copies `program` into `folder` (as `name`) with the version of the C library it needs raised
// to one no machine has (the desktop libraries are loaded only when a path needs them: the C
// library is the one that every build of the program names to the loader): the library's name in
// the binary keeps its length, so the copy stays a sound executable and fails only in the loader.
function unrunnableCopy(program, folder, name = path.basename(program)) {
  const bytes = fs.readFileSync(program);
  const text = bytes.toString('latin1');
  const needed = /\0libc\.so\.(\d+)\0/.exec(text);
  if (!needed) throw new Error(`${program} does not name the C library`);
  const missing = `libc.so.${'9'.repeat(needed[1].length)}`;
  const copy = path.join(folder, name);
  fs.writeFileSync(copy, Buffer.from(text.split(needed[0]).join(`\0${missing}\0`), 'latin1'));
  fs.chmodSync(copy, 0o755);
  return {file: copy, missing};
}

module.exports = {unrunnableCopy};
