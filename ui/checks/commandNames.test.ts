// @vitest-environment node
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import * as commands from '../src/lib/commands';
import { FakeHost } from '../src/testing/fakeHost';

// The host's table prints its own names (bw_command_names, built with the C++ tests). scripts/test.sh
// names the build folder, and then a missing program is a failure rather than a skip.
const buildDir = process.env.BRINDLEWICK_BUILD_DIR ?? fileURLToPath(new URL('../../build', import.meta.url));
const program = path.join(buildDir, 'bin', 'bw_command_names');
const required = !!process.env.BRINDLEWICK_BUILD_DIR;

/** The command name every function of the typed client sends, found by calling each one. */
async function clientCommandNames(): Promise<string[]> {
  const host = new FakeHost();
  const restore = host.install();
  try {
    for (const value of Object.values(commands)) {
      if (typeof value !== 'function') continue;
      // The fake host answers nothing, so every call rejects once it has been recorded.
      await (value as (...args: unknown[]) => Promise<unknown>)('x', 'x', 'x').catch(() => {});
    }
  } finally {
    restore();
  }
  return [...new Set(host.calls.map((call) => call.command))].sort();
}

describe('the typed client and the host command table', () => {
  it.skipIf(!required && !fs.existsSync(program))('name the same commands, both ways', async () => {
    const hostNames = execFileSync(program, { encoding: 'utf8' }).split('\n').filter(Boolean).sort();
    const clientNames = await clientCommandNames();
    expect(hostNames.length).toBeGreaterThan(0);
    expect({ missingInHost: clientNames.filter((name) => !hostNames.includes(name)) }).toEqual({ missingInHost: [] });
    expect({ missingInClient: hostNames.filter((name) => !clientNames.includes(name)) }).toEqual({ missingInClient: [] });
  });
});
