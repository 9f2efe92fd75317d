'use strict';
// A host that runs the program through the wrapper, prints the program's process id and then
// ends as its second argument says, so that a test can see whether the program outlives it:
//   exit      process.exit(0)
//   signal    waits; the test ends it with a signal (the host has no handler of its own)
//   handled   waits; its own SIGTERM handler calls process.exit(3)
//   throw     an uncaught exception
//   ctrl-c    stops the program on SIGINT, prints why it ended (JSON) and ends by itself
// Usage: node host.js PROGRAM HOW
const {monitor} = require('../../monitor');

const [program, how] = process.argv.slice(2);
const activity = monitor(program, 'keyboard');
if (how === 'handled') process.on('SIGTERM', () => process.exit(3));
if (how === 'ctrl-c') {
  process.on('SIGINT', () => activity.stop());
  activity.on('exit', (exit) => console.log(JSON.stringify(exit)));
}
process.stdout.write(`${activity.pid}\n`, () => {
  if (how === 'exit') process.exit(0);
  if (how === 'throw') throw new Error('the host failed');
});
