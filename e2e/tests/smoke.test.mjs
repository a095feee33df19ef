import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp } from '../lib/app.mjs';

test('smoke', async () => {
  const app = await launchApp();
  try {
    assert.equal(await app.run('return bw.label'), 'main');
    console.log(await app.invoke('list_windows'));
    console.log(await app.invoke('nope'));
  } finally {
    await app.close();
  }
});
