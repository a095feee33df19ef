import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HISTORY_LIMIT, RECORD_DELAY_MS, UndoHistory } from './undoHistory';

describe('undo history', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('records a burst of edits as one step after the pause', () => {
    const history = new UndoHistory();
    history.reset('a');
    for (const text of ['ab', 'abc', 'abcd']) {
      history.record(text);
      vi.advanceTimersByTime(RECORD_DELAY_MS - 1);
    }
    expect(history.snapshot()).toEqual({ entries: ['a'], pointer: 0 });
    vi.advanceTimersByTime(1);
    expect(history.snapshot()).toEqual({ entries: ['a', 'abcd'], pointer: 1 });
    expect(history.undo()).toBe('a');
    expect(history.undo()).toBeNull();
    expect(history.redo()).toBe('abcd');
    expect(history.redo()).toBeNull();
  });

  it('keeps the newest 50 of 60 steps', () => {
    const history = new UndoHistory();
    history.reset('0');
    for (let step = 1; step <= 60; step++) {
      history.record(String(step));
      vi.advanceTimersByTime(RECORD_DELAY_MS);
    }
    const { entries, pointer } = history.snapshot();
    expect(entries).toHaveLength(HISTORY_LIMIT);
    expect(entries[0]).toBe('11');
    expect(entries.at(-1)).toBe('60');
    expect(pointer).toBe(HISTORY_LIMIT - 1);
    let undone = 0;
    while (history.undo() !== null) undone++;
    expect(undone).toBe(HISTORY_LIMIT - 1);
  });

  it('does nothing on undo right after a document is opened, even with an edit pending before', () => {
    const history = new UndoHistory();
    history.record('typed in the previous document');
    history.reset('content');
    expect(history.canUndo).toBe(false);
    expect(history.undo()).toBeNull();
    vi.advanceTimersByTime(RECORD_DELAY_MS * 2);
    expect(history.snapshot()).toEqual({ entries: ['content'], pointer: 0 });
  });

  it('a new edit after undo drops the steps that could be redone', () => {
    const history = new UndoHistory();
    history.reset('a');
    history.record('ab');
    vi.advanceTimersByTime(RECORD_DELAY_MS);
    history.record('abc');
    vi.advanceTimersByTime(RECORD_DELAY_MS);
    expect(history.undo()).toBe('ab');
    expect(history.canRedo).toBe(true);
    history.record('abX');
    vi.advanceTimersByTime(RECORD_DELAY_MS);
    expect(history.snapshot()).toEqual({ entries: ['a', 'ab', 'abX'], pointer: 2 });
    expect(history.canRedo).toBe(false);
  });

  it('undo within the pause goes back to the text before the burst, and nothing records later', () => {
    const history = new UndoHistory();
    history.reset('a');
    history.record('ab');
    expect(history.canUndo).toBe(true);
    expect(history.undo()).toBe('a');
    vi.advanceTimersByTime(RECORD_DELAY_MS * 2);
    expect(history.snapshot()).toEqual({ entries: ['a', 'ab'], pointer: 0 });
    expect(history.redo()).toBe('ab');
  });

  it('tells its listeners when undo and redo become available', () => {
    const history = new UndoHistory();
    history.reset('a');
    const seen: [boolean, boolean][] = [];
    history.subscribe(() => seen.push([history.canUndo, history.canRedo]));
    history.record('ab');
    vi.advanceTimersByTime(RECORD_DELAY_MS);
    history.undo();
    expect(seen.at(-1)).toEqual([false, true]);
    expect(seen).toContainEqual([true, false]);
  });
});
