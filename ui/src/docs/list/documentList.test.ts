import { describe, expect, it } from 'vitest';
import type { Note } from '../../project';
import { documentGroups, FAVORITES_GROUP, listedIds } from './documentList';
import { EMPTY_SELECTION, selectRange, toggleSelected, type Selection } from './selection';

function note(id: string, fields: Partial<Note> = {}): Note {
  return { id, title: id, content: '', tags: [], category: 'notes', createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '', ...fields };
}

const notes = [
  note('Zeta', { category: 'guides', favorite: true, updatedAt: '2026-03-01T00:00:00.000Z' }),
  note('alpha', { category: 'overview', content: 'The Plan' }),
  note('Beta', { category: '', updatedAt: '2026-02-01T00:00:00.000Z' }),
  note('Odd', { category: 'recipes', favorite: true }),
  note('Lost', { category: 'recipes' }),
  note('gamma', { category: 'guides' }),
];

const shape = (groups: ReturnType<typeof documentGroups>) => groups.map((g) => [g.id, g.notes.map((n) => n.id)]);

describe('document groups', () => {
  it('list favourites first and again in their category; unknown categories only as favourites', () => {
    expect(shape(documentGroups(notes, '', 'name'))).toEqual([
      [FAVORITES_GROUP, ['Odd', 'Zeta']],
      ['overview', ['alpha']],
      ['guides', ['gamma', 'Zeta']],
      ['notes', ['Beta']],
    ]);
  });

  it('sort by date newest first, a missing updatedAt falling back to createdAt', () => {
    expect(shape(documentGroups(notes, '', 'date'))).toEqual([
      [FAVORITES_GROUP, ['Zeta', 'Odd']],
      ['overview', ['alpha']],
      ['guides', ['Zeta', 'gamma']],
      ['notes', ['Beta']],
    ]);
  });

  it('search title and content in lower case and hide empty groups', () => {
    expect(shape(documentGroups(notes, 'PLAN', 'name'))).toEqual([['overview', ['alpha']]]);
    expect(documentGroups(notes, 'nothing like it', 'name')).toEqual([]);
  });
});

describe('selection', () => {
  const groups = documentGroups(notes, '', 'name');
  const listed = listedIds(groups, new Set());
  const start = (anchor: string): Selection => toggleSelected(EMPTY_SELECTION, anchor);
  const ids = (selection: Selection) => [...selection.ids].sort();

  it('lists a favourite twice and skips collapsed groups', () => {
    expect(listed).toEqual(['Odd', 'Zeta', 'alpha', 'gamma', 'Zeta', 'Beta']);
    expect(listedIds(groups, new Set(['guides']))).toEqual(['Odd', 'Zeta', 'alpha', 'Beta']);
  });

  it.each([
    // A favourite at either end of a range counts at its place in the favourites group.
    ['Zeta', 'gamma', ['Zeta', 'alpha', 'gamma']],
    ['gamma', 'Zeta', ['Zeta', 'alpha', 'gamma']],
    ['Beta', 'Odd', ['Beta', 'Odd', 'Zeta', 'alpha', 'gamma']],
    // Not listed: acts as a Cmd/Ctrl-click.
    ['Lost', 'alpha', ['Lost', 'alpha']],
  ])('Shift from %s to %s', (anchor, clicked, expected) => {
    const next = selectRange(start(anchor), clicked, listed);
    expect(ids(next)).toEqual([...expected].sort());
    expect(next.anchor).toBe(clicked);
  });

  it('Shift without an anchor toggles; Cmd toggles and moves the anchor', () => {
    expect(ids(selectRange(EMPTY_SELECTION, 'Beta', listed))).toEqual(['Beta']);
    const twice = toggleSelected(toggleSelected(start('Beta'), 'alpha'), 'Beta');
    expect(ids(twice)).toEqual(['alpha']);
    expect(twice.anchor).toBe('Beta');
  });
});
