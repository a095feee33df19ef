import { describe, expect, it } from 'vitest';
import type { TerminalActivity } from '../../lib/commands';
import { NOTIFY_AFTER_BUSY_MS, parseActivity, TerminalActivityStore, type ActivityNotice } from './activityStore';

const activity = (id: string, state: TerminalActivity['state'], busyMs = 0, program: string | null = 'agent'): TerminalActivity => ({
  id,
  state,
  program,
  exitStatus: null,
  busyMs,
});

function storeWithTabs(...tabs: string[]) {
  const notices: ActivityNotice[] = [];
  const store = new TerminalActivityStore((notice) => notices.push(notice));
  store.setTabs(tabs.map((id) => ({ id, name: `Tab ${id}` })));
  return { store, notices };
}

describe('parseActivity', () => {
  it('reads the event payload and refuses what is not one', () => {
    expect(parseActivity('{"id":"t","state":"done","program":"cargo","exitStatus":1,"busyMs":4000}')).toEqual({
      id: 't',
      state: 'done',
      program: 'cargo',
      exitStatus: 1,
      busyMs: 4000,
    });
    expect(parseActivity('{"id":"t","state":"idle","program":null}')).toEqual(activity('t', 'idle', 0, null));
    for (const bad of ['', 'null', '[]', '{"id":"t","state":"sleeping"}', '{"state":"done"}', '{']) {
      expect(parseActivity(bad)).toBeUndefined();
    }
  });
});

describe('TerminalActivityStore', () => {
  it('marks a waiting or finished tab until the user looks at it in a focused window', () => {
    const { store } = storeWithTabs('a', 'b');
    store.setShown(['a']);
    store.setFocused(true);
    store.receive(activity('b', 'running'));
    expect(store.markOf('b')).toBe('running');
    store.receive(activity('b', 'waiting', 5000));
    expect(store.markOf('b')).toBe('waiting');

    store.setFocused(false);
    store.setShown(['b']); // shown, but the window is in the background
    expect(store.markOf('b')).toBe('waiting');
    store.setShown(['b']);
    store.setFocused(true);
    expect(store.markOf('b')).toBeNull();

    store.receive(activity('a', 'done', 5000)); // 'a' is no longer shown
    expect(store.markOf('a')).toBe('done');
    store.receive(activity('b', 'done', 5000)); // the user watches it finish
    expect(store.markOf('b')).toBeNull();
    store.receive(activity('a', 'idle'));
    expect(store.markOf('a')).toBeNull();
  });

  it('counts the waiting terminals of this window only', () => {
    const { store } = storeWithTabs('a', 'b');
    store.receive(activity('a', 'waiting'));
    store.receive(activity('b', 'running'));
    store.receive(activity('elsewhere', 'waiting'));
    expect(store.waitingCount()).toBe(1);
    store.setShown(['a']);
    store.setFocused(true); // looking at it clears the mark, not the wait
    expect(store.waitingCount()).toBe(1);
    store.setTabs(['a', 'b', 'elsewhere'].map((id) => ({ id, name: id }))); // a hand-over brings its state along
    expect(store.waitingCount()).toBe(2);
    expect(store.markOf('elsewhere')).toBe('waiting');
  });

  it('asks for a notification only for a long-busy tab of this window that nobody looks at', () => {
    const { store, notices } = storeWithTabs('a', 'b');
    store.setShown(['a']);
    store.setFocused(true);
    const cases: [TerminalActivity, boolean][] = [
      [activity('b', 'waiting', NOTIFY_AFTER_BUSY_MS), true],
      [activity('b', 'running'), false],
      [activity('b', 'done', NOTIFY_AFTER_BUSY_MS - 1), false], // a short command
      [activity('a', 'waiting', 60_000), false], // the tab the user looks at
      [activity('elsewhere', 'done', 60_000), false], // another window's tab
      [activity('b', 'running'), false],
      [{ ...activity('b', 'done', 60_000), exitStatus: null }, true],
      [{ ...activity('b', 'done', 60_000), exitStatus: 2 }, false], // only the status completed
    ];
    for (const [each, expected] of cases) {
      const before = notices.length;
      store.receive(each);
      expect({ each, notified: notices.length > before }).toEqual({ each, notified: expected });
    }
    store.setShown(['a']);
    store.setFocused(false); // the window lost focus: its shown tab counts as unwatched
    store.receive(activity('a', 'waiting', 60_000));
    expect(notices.at(-1)).toEqual({ terminalId: 'a', tabName: 'Tab a', state: 'waiting', program: 'agent', exitStatus: null });
  });

  it('takes the states answered at start without announcing them, and tells its listeners of changes', () => {
    const { store, notices } = storeWithTabs('a');
    let calls = 0;
    const stop = store.subscribe(() => (calls += 1));
    store.seed([activity('a', 'waiting', 60_000)]);
    expect(store.markOf('a')).toBe('waiting');
    expect(notices).toEqual([]);
    stop();
    store.receive(activity('a', 'running'));
    expect(calls).toBe(1);
    store.forget('a');
    expect(store.markOf('a')).toBeNull();
  });

  it('names the delegated items whose terminal waits, with the same set until that changes, and drops them with the tab', () => {
    const { store } = storeWithTabs('a', 'b');
    store.recordDelegation(['x', 'y'], 'a');
    store.recordDelegation(['z'], 'b');
    store.recordDelegation(['y'], 'b'); // delegated again, elsewhere
    store.receive(activity('a', 'waiting'));
    const waiting = store.waitingItems();
    expect([...waiting]).toEqual(['x']);
    store.receive(activity('elsewhere', 'running'));
    expect(store.waitingItems()).toBe(waiting);
    store.receive(activity('b', 'waiting'));
    expect([...store.waitingItems()].sort()).toEqual(['x', 'y', 'z']);
    store.forget('b');
    expect([...store.waitingItems()]).toEqual(['x']);
  });
});
