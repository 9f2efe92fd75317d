'use strict';
// Worker threads that load the product addon share the one monitor of the process.
const test = require('node:test');
const assert = require('node:assert/strict');
const {Testbed, Subject} = require('./support/testbed.js');

const brief = ({from, event, deviceName}) => ({from, event, deviceName});

test(
    'a worker shares the main thread monitor, can stop it, and its end stops its own',
    async (t) => {
      const testbed = await Testbed.create();
      t.after(() => testbed.close());
      const subject = new Subject(testbed);
      await subject.command('start');
      await subject.monitoring(testbed);

      assert.equal((await subject.command('worker')).running, true);
      // Already running: the worker's start changes nothing, events stay with the main callback.
      assert.deepEqual(await subject.command('w:start'), {
        reply: 'w:start',
        result: 'undefined',
        running: true,
      });
      await testbed.addUsb({product: 'To Main'});
      await subject.waitForEvents(1);

      // The worker stops the monitor the main thread started.
      assert.equal((await subject.command('w:stop')).running, false);
      assert.equal((await subject.command('running')).running, false);

      // Started by the worker, the monitor calls the worker's callback.
      assert.equal((await subject.command('w:start')).running, true);
      await subject.monitoring(testbed);
      await testbed.addUsb({product: 'To Worker'});
      await subject.waitForEvents(2);

      // The worker's environment goes away: its clean-up stops the monitor.
      assert.equal((await subject.command('w:terminate')).running, false);
      await testbed.addUsb({product: 'To Nobody'});
      // Plugged while stopped, it is present when the main thread starts again: not reported.
      await subject.command('start');
      await subject.monitoring(testbed);
      await subject.settled(testbed);
      assert.deepEqual(subject.deviceEvents.map(brief), [
        {from: 'main', event: 'add', deviceName: 'To Main'},
        {from: 'worker', event: 'add', deviceName: 'To Worker'},
      ]);
      await subject.command('stop');
      assert.equal(await subject.close(), 0);
    });
