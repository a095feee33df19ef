import { afterEach, describe, expect, it } from 'vitest';
import { FakeHost } from './fakeHost';
import { detachTerminal, resizePty, spawnShell } from '../lib/commands';
import { listen } from '../lib/events';

describe('typed host client over the fake host', () => {
  let restore = () => {};
  afterEach(() => restore());

  it('sends camelCase argument objects and returns the reply', async () => {
    const host = new FakeHost().handle('spawn_shell', () => true).handle('resize_pty', () => null);
    restore = host.install();
    expect(await spawnShell('term_1_abcd')).toBe(true);
    await resizePty('term_1_abcd', 100, 30);
    expect(host.calls).toEqual([
      { command: 'spawn_shell', args: { id: 'term_1_abcd', cwd: null } },
      { command: 'resize_pty', args: { id: 'term_1_abcd', cols: 100, rows: 30 } },
    ]);
  });

  it('rejects with the host error string for unknown commands', async () => {
    restore = new FakeHost().install();
    await expect(detachTerminal('x')).rejects.toBe('command detach_terminal not found');
  });

  it('delivers events until unlistened', () => {
    const host = new FakeHost();
    restore = host.install();
    const seen: string[] = [];
    const stop = listen('project-data-changed', (p) => seen.push(p));
    host.emit('project-data-changed', '/a/b');
    stop();
    host.emit('project-data-changed', '/c');
    expect(seen).toEqual(['/a/b']);
  });
});
