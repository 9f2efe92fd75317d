'use strict';
// A Wayland compositor without a screen (weston's headless backend) with its X server, Xwayland,
// for the cases where the program must tell Xwayland from a real X server. Both run as the user
// given, as on a desktop: Xwayland admits only its own user's clients.

const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class WaylandDisplay {
  static async start(uid) {
    const display = new WaylandDisplay();
    display.runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-wayland-'));
    fs.chownSync(display.runtime, uid, uid);
    fs.chmodSync(display.runtime, 0o700);
    const log = path.join(display.runtime, 'weston.log');
    display.child = spawn(
        'setpriv',
        [
          `--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', 'weston',
          '--backend=headless-backend.so', '--xwayland', '--socket=wayland-qv', `--log=${log}`
        ],
        {
          env: {PATH: process.env.PATH, XDG_RUNTIME_DIR: display.runtime},
          stdio: ['ignore', 'ignore', 'ignore']
        });
    display.exited = new Promise((resolve) => display.child.on('exit', resolve));
    // weston names the X display it listens on in its log; Xwayland starts with the first client.
    const deadline = Date.now() + 20000;
    for (;;) {
      const text = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
      const found = text.match(/xserver listening on display (:\d+)/);
      if (found) {
        display.name = found[1];
        return display;
      }
      if (display.child.exitCode !== null || Date.now() > deadline) {
        await display.stop();
        throw new Error(`weston did not start its X server: ${text}`);
      }
      await sleep(20);
    }
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    await this.exited;
    fs.rmSync(this.runtime, {recursive: true, force: true});
  }
}

module.exports = {WaylandDisplay};
