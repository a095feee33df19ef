import { describe, expect, it, vi } from 'vitest';
import type { Item, Note, Phase } from '../../project';
import {
  countOccurrences,
  countText,
  findOccurrence,
  moveSelection,
  normaliseQuery,
  scrollForMatch,
  searchEverything,
} from './searchLogic';

const note = (id: string, title: string, content = ''): Note =>
  ({ id, title, content, tags: [], category: 'notes', createdAt: '', updatedAt: '' }) as Note;
const item = (id: string, title: string, description = ''): Item =>
  ({ id, title, description, type: 'task', priority: 'high', tags: [], phase: 'p', status: 'open', createdAt: '', updatedAt: '' }) as Item;
const phase = (id: string, name: string, description = ''): Phase => ({ id, name, description, order: 0 });

describe('palette search', () => {
  it('normalises the query and finds nothing for white space', () => {
    expect(normaliseQuery('  Deploy \n')).toBe('deploy');
    const terminals = vi.fn(() => []);
    expect(searchEverything('   ', { notes: [note('n', ' ')], items: [], phases: [] }, terminals)).toEqual([]);
    expect(terminals).not.toHaveBeenCalled();
  });

  it('groups terminals, documents, tasks and phases, each capped', () => {
    const project = {
      notes: Array.from({ length: 8 }, (_, i) => note(`n${i}`, `Deploy ${i}`, 'line one\nline two')),
      items: [item('i1', 'Nothing'), item('i2', 'Fix', 'the DEPLOY script')],
      phases: [phase('p1', 'Deployment', 'last steps'), phase('p2', 'Other')],
    };
    const terminals = vi.fn(() => [
      {
        tabId: 't1',
        tabName: 'zsh',
        matches: [1, 2, 3, 4].map((n) => ({ line: `deploy ${n} ${'x'.repeat(200)}`, lineNumber: n })),
      },
    ]);
    const results = searchEverything('DEPLOY', project, terminals);
    expect(terminals).toHaveBeenCalledWith('deploy');
    expect(results.map((r) => `${r.type}:${r.id}`)).toEqual([
      'terminal:t1:1',
      'terminal:t1:2',
      'terminal:t1:3',
      'note:n0',
      'note:n1',
      'note:n2',
      'note:n3',
      'note:n4',
      'item:i2',
      'phase:p1',
    ]);
    expect(results[0]).toMatchObject({ title: 'zsh', tabId: 't1' });
    expect(results[0].subtitle).toHaveLength(120);
    expect(results[3].subtitle).toBe('line one line two');
    expect(results[8].subtitle).toBe('task — high');
    expect(results[9].subtitle).toBe('last steps');
  });

  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 2],
    [0, -1, 3, 0],
    [1, -1, 3, 0],
    [0, 1, 0, 0],
  ] as const)('from row %i by %i of %i selects %i', (index, delta, count, next) => {
    expect(moveSelection(index, delta, count)).toBe(next);
  });
});

describe('find bar', () => {
  it.each([
    ['aaa', 'aa', 2],
    ['aaaa', 'aa', 3],
    ['Hello hello HELLO', 'hello', 3],
    ['abc', '', 0],
    ['abc', 'x', 0],
  ])('counts %j in %j', (text, query, count) => {
    expect(countOccurrences(text, query)).toBe(count);
  });

  it('steps forward from the selection end and wraps to the first', () => {
    const text = 'foo bar Foo baz foo';
    expect(findOccurrence(text, 'FOO', 0, 0, 'next')).toBe(0);
    expect(findOccurrence(text, 'foo', 0, 3, 'next')).toBe(8);
    expect(findOccurrence(text, 'foo', 16, 19, 'next')).toBe(0);
    expect(findOccurrence(text, 'nope', 0, 0, 'next')).toBe(-1);
  });

  it('steps back from the selection start and wraps to the last', () => {
    const text = 'foo bar Foo baz foo';
    expect(findOccurrence(text, 'foo', 8, 11, 'prev')).toBe(0);
    expect(findOccurrence(text, 'foo', 0, 3, 'prev')).toBe(16);
    // One letter on three equal letters: from the third back to the second, then the first.
    expect(findOccurrence('aaa', 'a', 2, 3, 'prev')).toBe(1);
    expect(findOccurrence('aaa', 'a', 1, 2, 'prev')).toBe(0);
    expect(findOccurrence('aaa', 'a', 0, 1, 'prev')).toBe(2);
  });

  it('scrolls a match to a third of the visible height, never above the top', () => {
    expect(scrollForMatch(900, 300)).toBe(800);
    expect(scrollForMatch(50, 300)).toBe(0);
  });

  it.each([
    [null, ''],
    [0, 'No matches'],
    [1, '1 match'],
    [2, '2 matches'],
  ])('shows a count of %j as %j', (count, text) => {
    const words = { 'search.noMatches': 'No matches', 'search.match': 'match', 'search.matches': 'matches' };
    expect(countText(count, (key) => words[key])).toBe(text);
  });
});
