'use strict';
// Input made the way each system lets a program make it, for the smoke test. injector() resolves
// {kinds, make(kind)}: the kinds of input it can make ('key', 'leftclick', 'rightclick', 'wheel')
// and a call that resolves once one such piece of input was made; or {skip: reason}.
//   Windows: SendInput, through the small program named by QV_SMOKE_SEND_INPUT (Node.js cannot
//            call Win32 itself): every kind.
//   macOS:   a posted CGEvent, through osascript's JavaScript bridge to CoreGraphics, where this
//            process may post events (Accessibility): key presses only (F18), since clicks would
//            land on whatever the runner shows and a scroll event needs a variadic call.
//   Linux:   the system offers Node.js no way: uinput needs ioctl calls.
const {execFile} = require('node:child_process');

const run = (file, args) => new Promise((resolve, reject) => {
  execFile(file, args, (error, stdout, stderr) => {
    if (error) reject(new Error(`${file}: ${error.message} ${stderr}`));
    else resolve(stdout);
  });
});

// osascript -l JavaScript: key code 79 (F18) down and up, posted at the HID level.
const POST_F18 = `
ObjC.import('CoreGraphics');
for (const down of [true, false]) {
  $.CGEventPost($.kCGHIDEventTap, $.CGEventCreateKeyboardEvent($(), 79, down));
}`;
const MAY_POST = `ObjC.import('CoreGraphics'); $.CGPreflightPostEventAccess() ? 'yes' : 'no'`;

async function injector() {
  if (process.platform === 'win32') {
    const program = process.env.QV_SMOKE_SEND_INPUT;
    if (!program) return {skip: 'QV_SMOKE_SEND_INPUT names no SendInput program'};
    return {
      skip: false,
      kinds: ['key', 'leftclick', 'rightclick', 'wheel'],
      make: (kind) => run(program, [kind]),
    };
  }
  if (process.platform === 'darwin') {
    const allowed = (await run('osascript', ['-l', 'JavaScript', '-e', MAY_POST])).trim();
    if (allowed !== 'yes') return {skip: 'this process may not post events (Accessibility)'};
    return {
      skip: false,
      kinds: ['key'],
      make: () => run('osascript', ['-l', 'JavaScript', '-e', POST_F18]),
    };
  }
  return {skip: 'Linux offers Node.js no input injection of its own (uinput needs ioctl calls)'};
}

module.exports = {injector};
