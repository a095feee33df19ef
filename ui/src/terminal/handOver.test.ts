import { afterEach, describe, expect, it, vi } from 'vitest';
import { handOver } from './handOver';

afterEach(() => vi.restoreAllMocks());

function pane() {
  const steps: string[] = [];
  return { steps, detach: () => steps.push('detach'), reattach: () => steps.push('reattach') };
}

describe('handing a terminal over', () => {
  it('stops reading before it sends, and stays detached once the host has taken it', async () => {
    const moving = pane();
    const result = await handOver(moving, async () => {
      moving.steps.push('send');
    });
    expect(result).toEqual({ sent: true });
    expect(moving.steps).toEqual(['detach', 'send']);
  });

  it.each([
    ['the host answers an error', () => Promise.reject('there is no window labelled window-7'), 'there is no window labelled window-7'],
    [
      'the call cannot even be made',
      () => {
        throw new Error('the host bridge is gone');
      },
      'the host bridge is gone',
    ],
  ])('reads again and logs the error when %s', async (_what, send, error) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const moving = pane();
    expect(await handOver(moving, send)).toEqual({ sent: false, error });
    expect(moving.steps).toEqual(['detach', 'reattach']);
    expect(log).toHaveBeenCalledTimes(1);
    expect(String(log.mock.calls[0][0])).toMatch(/^\[Terminal\]/);
  });
});
