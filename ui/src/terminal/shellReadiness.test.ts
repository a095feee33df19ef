import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ShellReadiness } from './shellReadiness';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('waiting for a tab’s shell', () => {
  it('answers once the shell has answered, and at once after that', async () => {
    const readiness = new ShellReadiness();
    let answered: boolean | undefined;
    void readiness.whenReady('t1').then((ready) => (answered = ready));
    await vi.advanceTimersByTimeAsync(5000);
    expect(answered).toBeUndefined();
    readiness.started('t1');
    await vi.advanceTimersByTimeAsync(0);
    expect(answered).toBe(true);
    expect(await readiness.whenReady('t1')).toBe(true);
  });

  it('gives up when the tab goes or its shell stays silent', async () => {
    const readiness = new ShellReadiness();
    const closed = readiness.whenReady('t1');
    const silent = readiness.whenReady('t2', 1000);
    readiness.keep(['t2']);
    expect(await closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(await silent).toBe(false);
    // A tab that went is not ready again under its old answer.
    readiness.started('t3');
    readiness.keep([]);
    const gone = readiness.whenReady('t3', 10);
    await vi.advanceTimersByTimeAsync(10);
    expect(await gone).toBe(false);
  });
});
