import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { appBinary, launchApp } from '../lib/app.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** Every command of the host's table, as the table itself prints them (built beside the app). */
function hostCommands() {
  const program = path.join(path.dirname(appBinary), 'bw_command_names');
  return execFileSync(program, { encoding: 'utf8' }).split('\n').filter(Boolean);
}

/** The command names the UI's typed client calls. */
function clientCommands() {
  const source = fs.readFileSync(path.join(repo, 'ui/src/lib/commands.ts'), 'utf8');
  return [...source.matchAll(/\bcall<[^>]*>\(\s*'([a-z_]+)'/g)].map((match) => match[1]);
}

describe('command table', () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(() => app?.close());

  it('answers every command of the table and every command the UI calls', async () => {
    const table = hostCommands();
    assert.ok(table.includes('spawn_shell'), `the table printed ${table.join(' ')}`);
    const names = [...new Set([...table, ...clientCommands()])];
    for (const name of names) {
      // Arguments that are not an object are refused before the command runs, once it is found.
      const reply = await app.invoke(name, 'not an object');
      assert.deepEqual(reply, { ok: false, error: `invalid args for command \`${name}\`: the arguments must be a JSON object` }, name);
    }
  });
});
