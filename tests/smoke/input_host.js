'use strict';
// A host process of the smoke test (smoke.test.js) that monitors input through the package's
// wrapper: input_host.js MODE. It prints one JSON line per thing it learns: {pid} of the program,
// {activity} per word, {exit} with why the program ended. It never stops the program itself.
const inputMonitor = require('quorvel-input-monitor');

const say = (entry) => process.stdout.write(`${JSON.stringify(entry)}\n`);
const activity = inputMonitor.monitor(process.argv[2]);
say({pid: activity.pid});
activity.on('activity', (word) => say({activity: word}));
activity.on('exit', (exit) => say({exit}));
