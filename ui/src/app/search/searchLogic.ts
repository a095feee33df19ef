// Global search without React: the palette's results and the find bar's counting and stepping.
import type { Item, Note, Phase } from '../../project';
import type { TerminalSearchResult } from '../../terminal/workspaceHandle';

export type ResultType = 'terminal' | 'note' | 'item' | 'phase';

export interface SearchResult {
  type: ResultType;
  id: string;
  title: string;
  subtitle: string;
  /** Terminal results only: the tab to focus. */
  tabId?: string;
}

export interface SearchableProject {
  notes: readonly Note[];
  items: readonly Item[];
  phases: readonly Phase[];
}

/** Each group of the palette lists at most this many entries (terminals: lines per tab, given by the workspace). */
export const GROUP_CAP = 5;

export function normaliseQuery(query: string): string {
  return query.trim().toLowerCase();
}

const contains = (text: unknown, needle: string) => typeof text === 'string' && text.toLowerCase().includes(needle);

/**
 * The palette's results for a query, grouped in display order: terminal lines, documents, tasks,
 * phases. `searchTerminals` receives the normalised query.
 */
export function searchEverything(
  query: string,
  project: SearchableProject,
  searchTerminals: (query: string) => TerminalSearchResult[],
): SearchResult[] {
  const q = normaliseQuery(query);
  if (!q) return [];
  const results: SearchResult[] = [];
  for (const tab of searchTerminals(q)) {
    for (const match of tab.matches.slice(0, 3)) {
      results.push({
        type: 'terminal',
        id: `${tab.tabId}:${match.lineNumber}`,
        title: tab.tabName,
        subtitle: match.line.slice(0, 120),
        tabId: tab.tabId,
      });
    }
  }
  for (const note of project.notes.filter((n) => contains(n.title, q) || contains(n.content, q)).slice(0, GROUP_CAP)) {
    results.push({ type: 'note', id: note.id, title: note.title, subtitle: note.content.slice(0, 80).replace(/\n/g, ' ') });
  }
  for (const item of project.items.filter((i) => contains(i.title, q) || contains(i.description, q)).slice(0, GROUP_CAP)) {
    results.push({ type: 'item', id: item.id, title: item.title, subtitle: `${item.type} — ${item.priority}` });
  }
  for (const phase of project.phases.filter((p) => contains(p.name, q)).slice(0, GROUP_CAP)) {
    results.push({ type: 'phase', id: phase.id, title: phase.name, subtitle: phase.description ?? '' });
  }
  return results;
}

/** The selection after an arrow key: it stops at the first and the last row. */
export function moveSelection(index: number, delta: 1 | -1, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, index + delta));
}

/** Occurrences of `query` in `text`, case-insensitive, overlapping ones included ("aa" in "aaa" is 2). */
export function countOccurrences(text: string, query: string): number {
  if (!query) return 0;
  const haystack = text.toLowerCase();
  const needle = query.toLowerCase();
  let count = 0;
  for (let at = haystack.indexOf(needle); at !== -1; at = haystack.indexOf(needle, at + 1)) count++;
  return count;
}

/**
 * Where the next or previous occurrence starts, relative to the current selection, wrapping at
 * either end; -1 when there is none. Next: the first at or after the selection's end. Previous:
 * the last that starts before the selection's start.
 */
export function findOccurrence(
  text: string,
  query: string,
  selectionStart: number,
  selectionEnd: number,
  direction: 'next' | 'prev',
): number {
  if (!query) return -1;
  const haystack = text.toLowerCase();
  const needle = query.toLowerCase();
  if (direction === 'next') {
    const after = haystack.indexOf(needle, selectionEnd);
    return after !== -1 ? after : haystack.indexOf(needle);
  }
  const before = selectionStart > 0 ? haystack.lastIndexOf(needle, selectionStart - 1) : -1;
  return before !== -1 ? before : haystack.lastIndexOf(needle);
}

/** The scroll position that shows a match about a third of the way down the visible area. */
export function scrollForMatch(heightBeforeMatch: number, visibleHeight: number): number {
  return Math.max(0, heightBeforeMatch - visibleHeight / 3);
}

export type CountKey = 'search.noMatches' | 'search.match' | 'search.matches';

/** How the find bar shows a count: nothing, "No matches", or the number and the word. */
export function countText(count: number | null, t: (key: CountKey) => string): string {
  if (count === null) return '';
  if (count === 0) return t('search.noMatches');
  return `${count} ${t(count === 1 ? 'search.match' : 'search.matches')}`;
}
