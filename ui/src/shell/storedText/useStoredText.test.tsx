import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useStoredText } from './useStoredText';

describe('a field bound to stored text', () => {
  it('merges a change from elsewhere that reached the store before the field’s own edit', () => {
    const write = vi.fn();
    const { result, rerender } = renderHook(({ stored }) => useStoredText(stored, write), { initialProps: { stored: 'a\nb\nc' } });
    act(() => result.current.edit('a\nb\nC typed'));
    expect(write).toHaveBeenLastCalledWith('a\nb\nC typed');

    // The store answers with another program's change, made from the text before the edit.
    rerender({ stored: 'A agent\nb\nc' });
    expect(result.current.text).toBe('A agent\nb\nC typed');
    expect(write).toHaveBeenLastCalledWith('A agent\nb\nC typed');
    expect(result.current.conflicted).toBe(false);

    rerender({ stored: 'A agent\nb\nC typed' });
    rerender({ stored: 'A agent\nb\nC typed\nD agent' });
    expect(result.current.text).toBe('A agent\nb\nC typed\nD agent');
    expect(write).toHaveBeenCalledTimes(2);
  });

  it('keeps both versions of a line changed on both sides and says so until dismissed', () => {
    const write = vi.fn();
    const { result, rerender } = renderHook(({ stored }) => useStoredText(stored, write), { initialProps: { stored: 'one' } });
    act(() => result.current.edit('one mine'));
    rerender({ stored: 'one theirs' });
    expect(result.current.text).toBe('one mine\none theirs');
    expect(result.current.conflicted).toBe(true);
    act(() => result.current.dismissConflict());
    expect(result.current.conflicted).toBe(false);
  });
});
