import { afterEach, describe, expect, it } from 'vitest';
import { FakeHost } from '../testing/fakeHost';
import { onCloseRequested } from './window';

describe('onCloseRequested', () => {
  let restore = () => {};
  afterEach(() => restore());

  const flush = () => new Promise((r) => setTimeout(r, 0));

  it('keeps the window when the handler prevents the close, even after awaiting', async () => {
    const host = new FakeHost();
    restore = host.install();
    onCloseRequested(async (request) => {
      await Promise.resolve();
      request.preventDefault();
    });
    host.emit('close-requested', 'main');
    await flush();
    expect(host.shellCalls.map((c) => c.command)).toEqual(['window.interceptClose']);
  });

  it('closes the window when the handler lets it go, and stops intercepting when removed', async () => {
    const host = new FakeHost();
    restore = host.install();
    const stop = onCloseRequested(() => {});
    host.emit('close-requested', 'main');
    await flush();
    stop();
    expect(host.shellCalls).toEqual([
      { command: 'window.interceptClose', args: { enabled: true } },
      { command: 'window.close', args: {} },
      { command: 'window.interceptClose', args: { enabled: false } },
    ]);
  });
});
