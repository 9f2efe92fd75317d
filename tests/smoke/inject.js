'use strict';
// Key presses made the way each system lets a program make them, for the smoke test:
// injector() resolves {pressKey()}, which resolves once a key went down and up, or {skip: reason}.
//   Windows: SendInput, through the small program named by QV_SMOKE_SEND_KEY (Node.js cannot
//            call Win32 itself); F24, which nothing on a test machine acts on.
//   macOS:   a posted CGEvent, through osascript's JavaScript bridge to CoreGraphics, where this
//            process may post events (Accessibility); F18.
//   Linux:   the system offers Node.js no way: uinput needs ioctl calls.
const {execFile} = require('node:child_process');

const run = (file, args) => new Promise((resolve, reject) => {
  execFile(file, args, (error, stdout, stderr) => {
    if (error)
      reject(new Error(`${file}: ${error.message} ${stderr}`));
    else
      resolve(stdout);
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
    const program = process.env.QV_SMOKE_SEND_KEY;
    if (!program) return {skip: 'QV_SMOKE_SEND_KEY names no SendInput program'};
    return {skip: false, pressKey: () => run(program, [])};
  }
  if (process.platform === 'darwin') {
    const allowed = (await run('osascript', ['-l', 'JavaScript', '-e', MAY_POST])).trim();
    if (allowed !== 'yes') return {skip: 'this process may not post events (Accessibility)'};
    return {skip: false, pressKey: () => run('osascript', ['-l', 'JavaScript', '-e', POST_F18])};
  }
  return {skip: 'Linux offers Node.js no input injection of its own (uinput needs ioctl calls)'};
}

module.exports = {injector};
