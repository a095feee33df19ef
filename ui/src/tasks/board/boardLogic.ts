// What the task board shows, as plain functions of the project's lists and the view's state.
import type { Item, Phase } from '../../project/types';

export type SortMode = 'manual' | 'name' | 'status' | 'priority';
export const SORT_MODES: readonly SortMode[] = ['manual', 'name', 'status', 'priority'];
export const ITEM_TYPES = ['feature', 'task', 'bug', 'idea', 'doc'] as const;
export const PRIORITIES = ['critical', 'high', 'medium', 'low'] as const;

export const PRIORITY_COLORS: Record<string, string> = {
  critical: '#eb6f92',
  high: '#f6c177',
  medium: '#c4a7e7',
  low: '#6e6a86',
};
export const DONE_COLOR = '#9ccfd8';
export const priorityColor = (priority: string): string => PRIORITY_COLORS[priority] ?? PRIORITY_COLORS.medium;

/** The view's own search text wins over the find bar's; lower-cased and trimmed. */
export function searchQuery(own: string, external: string | undefined): string {
  return (own || external || '').toLowerCase().trim();
}

export function itemMatches(item: Item, query: string): boolean {
  if (!query) return true;
  return item.title.toLowerCase().includes(query) || (item.description ?? '').toLowerCase().includes(query);
}

/** Phases by ascending order; equal orders keep their array order. */
export function sortedPhases(phases: readonly Phase[]): Phase[] {
  return [...phases].sort((a, b) => a.order - b.order);
}

export const itemsOfPhase = (items: readonly Item[], phaseId: string) => items.filter((item) => item.phase === phaseId);

/** The phase's items without a parent in the same phase; the others are shown under their parent. */
export function topLevelRows(items: readonly Item[], phaseId: string): Item[] {
  const own = itemsOfPhase(items, phaseId);
  const ids = new Set(own.map((item) => item.id));
  return own.filter((item) => !item.parentId || !ids.has(item.parentId));
}

export const subtasksOf = (items: readonly Item[], parentId: string) => items.filter((item) => item.parentId === parentId);

const STATUS_RANK: Record<string, number> = { open: 0, in_progress: 1, done: 2 };
const PRIORITY_RANK: Record<string, number> = { critical: 0, high: 1, medium: 2, low: 3 };

/** A stable sort of top-level rows: ties keep the manual (array) order. */
export function sortRows(rows: readonly Item[], mode: SortMode): Item[] {
  const byMode: Record<SortMode, ((a: Item, b: Item) => number) | null> = {
    manual: null,
    name: (a, b) => a.title.localeCompare(b.title),
    status: (a, b) => (STATUS_RANK[a.status] ?? 0) - (STATUS_RANK[b.status] ?? 0),
    // Unknown priorities go last.
    priority: (a, b) => (PRIORITY_RANK[a.priority] ?? 4) - (PRIORITY_RANK[b.priority] ?? 4),
  };
  const compare = byMode[mode];
  return compare ? [...rows].sort(compare) : [...rows];
}

export interface PhaseView {
  phase: Phase;
  rows: Item[];
  /** Rows whose detail area shows because a subtask matches the search. */
  openedBySearch: Set<string>;
  expanded: boolean;
}

/** The phases the board shows, with their rows, for the query, sort mode and stored expansion. */
export function boardPhases(
  phases: readonly Phase[],
  items: readonly Item[],
  query: string,
  mode: SortMode,
  expandedPhases: ReadonlySet<string>,
): PhaseView[] {
  return sortedPhases(phases).flatMap((phase): PhaseView[] => {
    const rows = topLevelRows(items, phase.id);
    if (!query) return [{ phase, rows: sortRows(rows, mode), openedBySearch: new Set(), expanded: expandedPhases.has(phase.id) }];
    if (!itemsOfPhase(items, phase.id).some((item) => itemMatches(item, query))) return [];
    const openedBySearch = new Set(
      rows.filter((row) => subtasksOf(items, row.id).some((sub) => itemMatches(sub, query))).map((row) => row.id),
    );
    // A row is shown when it matches or when one of its subtasks does, so that the match is visible.
    const shown = rows.filter((row) => itemMatches(row, query) || openedBySearch.has(row.id));
    return [{ phase, rows: sortRows(shown, mode), openedBySearch, expanded: true }];
  });
}

/** Done items over all items of the phase, subtasks included. */
export function phaseProgress(items: readonly Item[], phaseId: string): { done: number; total: number; percent: number } {
  const own = itemsOfPhase(items, phaseId);
  const done = own.filter((item) => item.status === 'done').length;
  return { done, total: own.length, percent: own.length === 0 ? 0 : (done / own.length) * 100 };
}

/** The ids after moving `dragged` to the place of `target`; null when nothing moves. */
export function moved(ids: readonly string[], dragged: string, target: string | null | undefined): string[] | null {
  if (!target || dragged === target) return null;
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0) return null;
  const next = [...ids];
  next.splice(from, 1);
  next.splice(to, 0, dragged);
  return next;
}

const PHASE_NAMES = [
  'MVP',
  'Planning',
  'Setup',
  'Development',
  'Testing',
  'Launch',
  'Maintenance',
  'Frontend',
  'Backend',
  'Integration',
  'Documentation',
  'Design',
  'Deployment',
];

/** Names offered in the add-phase form: common names not yet used, then the next "Phase N". */
export function phaseSuggestions(phases: readonly Phase[]): string[] {
  const names = new Set(phases.map((phase) => phase.name));
  const numbers = phases.flatMap((phase) => {
    const match = /^Phase (\d+)$/.exec(phase.name);
    return match ? [Number(match[1])] : [];
  });
  const next = `Phase ${Math.max(0, ...numbers) + 1}`;
  return [...PHASE_NAMES.filter((name) => !names.has(name)), ...(names.has(next) ? [] : [next])];
}

/** The status one click on the status button gives. */
export function nextStatus(status: string): string {
  return status === 'open' ? 'in_progress' : status === 'in_progress' ? 'done' : 'open';
}
