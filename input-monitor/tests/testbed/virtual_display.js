'use strict';
// A virtual X server (Xvfb) for the X11 suites, the benchmark and the demo, and the XTest input
// that xdotool sends it. Each server takes a free display number of its own (-displayfd), so
// suites running side by side do not meet.

const {spawn, execFile} = require('child_process');
const {promisify} = require('util');

const run = promisify(execFile);

class VirtualDisplay {
  // `serverArgs` are extra Xvfb options, such as the key repeat ("-ardelay", "-arinterval", "-r").
  static async start(serverArgs = []) {
    const display = new VirtualDisplay();
    // -noreset: an X server resets when its last client leaves, dropping whoever connects
    // meanwhile; a desktop always has clients, a test's server often has none for a moment.
    display.child = spawn(
        'Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-noreset', ...serverArgs],
        {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
    display.stderr = '';
    display.child.stderr.on('data', (chunk) => {
      display.stderr += chunk;
    });
    display.exited = new Promise((resolve) => display.child.on('exit', resolve));
    const number = await new Promise((resolve, reject) => {
      let text = '';
      display.child.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
      display.child.on('exit', () => reject(new Error(`Xvfb ended: ${display.stderr}`)));
    });
    display.name = `:${number}`;
    return display;
  }

  // Runs an X client against this display; resolves with its standard output.
  async client(program, args) {
    const {stdout} = await run(program, args, {env: {...process.env, DISPLAY: this.name}});
    return stdout;
  }

  // XTest input: xdotool's arguments, such as ['key', 'a'] or ['click', '1'].
  xdotool(...args) { return this.client('xdotool', args); }

  // Keyboard controls of the server, such as ['r', 'off'] or ['-r', '38'].
  xset(...args) { return this.client('xset', args); }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    await this.exited;
  }
}

module.exports = {VirtualDisplay};
