// The terminal workspace's tab list and split as plain data, changed only through `reduce`. Host
// calls (killing, detaching, handing over) are the component's business; this module decides
// which tab is shown where.

import { Listeners } from '../lib/listeners';

export interface Tab {
  id: string;
  name: string;
}

export type SplitDirection = 'vertical' | 'horizontal';
export type SecondPaneType = 'terminal' | 'tasks' | 'docs';
export type PaneIndex = 0 | 1;

export interface Split {
  direction: SplitDirection;
  secondTabId: string | null;
  secondPaneType: SecondPaneType;
  /** Share of the top or left region. */
  ratio: number;
  swapped: boolean;
}

export interface WorkspaceState {
  tabs: readonly Tab[];
  activeTabId: string;
  split: Split | null;
  focusedPane: PaneIndex;
}

export const INITIAL_WORKSPACE: WorkspaceState = { tabs: [], activeTabId: '', split: null, focusedPane: 0 };

export const MIN_RATIO = 0.2;
export const MAX_RATIO = 0.8;

export type WorkspaceAction =
  | { type: 'add'; id: string }
  | { type: 'addToSecondPane'; id: string }
  | { type: 'close'; id: string }
  /** A tab that leaves for another window: removed, its neighbours untouched. */
  | { type: 'remove'; id: string }
  | { type: 'select'; id: string }
  /** Shows the tab: in the second pane when it is there already, else as the active tab. */
  | { type: 'reveal'; id: string }
  | { type: 'switchTo'; index: number }
  | { type: 'split'; direction: SplitDirection }
  | { type: 'closeSplit' }
  | { type: 'swap' }
  | { type: 'setRatio'; ratio: number }
  | { type: 'showInSecondPane'; content: 'tasks' | 'docs' | { tabId: string } }
  | { type: 'focusPane'; pane: PaneIndex }
  | { type: 'rename'; id: string; name: string }
  | { type: 'move'; from: number; to: number }
  | { type: 'adopt'; id: string; name: string }
  /** A saved window's tabs and split come back; tabs already here stay, after them. */
  | { type: 'restore'; state: WorkspaceState };

/** "term_", the time in milliseconds, "_" and four base-36 digits of a random fraction. */
export function newTerminalId(now = Date.now(), random = Math.random()): string {
  const digits = random.toString(36).split('.')[1] ?? '';
  return `term_${now}_${digits.slice(0, 4)}`;
}

const NUMBERED_NAME = /^Terminal (\d+)$/;

/** "Terminal N" with the smallest N from 1 upwards that no tab's name uses. */
export function nextTabName(tabs: readonly Tab[]): string {
  const used = new Set<number>();
  for (const tab of tabs) {
    const match = NUMBERED_NAME.exec(tab.name);
    if (match) used.add(Number(match[1]));
  }
  let n = 1;
  while (used.has(n)) n += 1;
  return `Terminal ${n}`;
}

export const clampRatio = (ratio: number) => Math.min(MAX_RATIO, Math.max(MIN_RATIO, ratio));

/**
 * The index a tab dragged from `from` lands on when dropped on the `side` of the tab at `to`.
 * Removing at `from` shifts later tabs left, which the rule accounts for.
 */
export function reorderIndex(from: number, to: number, side: 'before' | 'after'): number {
  if (side === 'after') return from < to ? to : to + 1;
  return from > to ? to : to - 1;
}

/** The list with the element at `from` taken out and put back at `to`. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

/** The tab that keyboard input, delegation and voice go to. */
export function focusedTerminalId(state: WorkspaceState): string {
  const { split } = state;
  if (state.focusedPane === 1 && split?.secondPaneType === 'terminal' && split.secondTabId) return split.secondTabId;
  return state.activeTabId;
}

/** Whether the second pane holds a terminal (a tab, or the picker that offers one) and has focus. */
const secondTerminalFocused = (state: WorkspaceState) =>
  state.tabs.length > 0 && state.focusedPane === 1 && state.split?.secondPaneType === 'terminal';

export function isTabVisible(state: WorkspaceState, id: string): boolean {
  if (id === state.activeTabId) return true;
  return state.split?.secondPaneType === 'terminal' && state.split.secondTabId === id;
}

/** Tabs exist → the active one is among them; the second pane names no vanished tab. */
function consistent(state: WorkspaceState): WorkspaceState {
  let next = state;
  const ids = new Set(state.tabs.map((tab) => tab.id));
  if (state.tabs.length > 0 && !ids.has(state.activeTabId)) {
    next = { ...next, activeTabId: state.tabs[state.tabs.length - 1].id };
  }
  // One pane per tab: a tab that became the active one leaves the second pane to its picker.
  if (next.split?.secondTabId && (!ids.has(next.split.secondTabId) || next.split.secondTabId === next.activeTabId)) {
    next = { ...next, split: { ...next.split, secondTabId: null } };
  }
  return next;
}

function withoutTab(state: WorkspaceState, id: string, pickNeighbour: boolean): WorkspaceState {
  const index = state.tabs.findIndex((tab) => tab.id === id);
  if (index < 0) return state;
  const tabs = state.tabs.filter((tab) => tab.id !== id);
  if (tabs.length === 0) return { ...state, tabs, activeTabId: '', split: null, focusedPane: 0 };
  let { activeTabId, split } = state;
  if (split?.secondTabId === id) split = { ...split, secondTabId: null };
  if (pickNeighbour && activeTabId === id) activeTabId = tabs[Math.min(index, tabs.length - 1)].id;
  return { ...state, tabs, activeTabId, split };
}

function step(state: WorkspaceState, action: WorkspaceAction): WorkspaceState {
  switch (action.type) {
    case 'add': {
      const tab = { id: action.id, name: nextTabName(state.tabs) };
      if (secondTerminalFocused(state)) {
        return { ...state, tabs: [...state.tabs, tab], split: { ...state.split!, secondTabId: tab.id } };
      }
      return { ...state, tabs: [...state.tabs, tab], activeTabId: tab.id };
    }
    case 'addToSecondPane': {
      if (!state.split || state.tabs.length === 0) return step(state, { type: 'add', id: action.id });
      const tab = { id: action.id, name: nextTabName(state.tabs) };
      return {
        ...state,
        tabs: [...state.tabs, tab],
        split: { ...state.split, secondPaneType: 'terminal', secondTabId: tab.id },
        focusedPane: 1,
      };
    }
    case 'close':
      return withoutTab(state, action.id, true);
    case 'remove':
      return withoutTab(state, action.id, false);
    case 'select': {
      const { split } = state;
      if (!state.tabs.some((tab) => tab.id === action.id)) return state;
      if (!split) return { ...state, activeTabId: action.id };
      if (action.id === state.activeTabId) return { ...state, focusedPane: 0 };
      if (action.id === split.secondTabId) return { ...state, focusedPane: 1 };
      if (secondTerminalFocused(state)) return { ...state, split: { ...split, secondTabId: action.id } };
      return { ...state, activeTabId: action.id };
    }
    case 'reveal': {
      if (!state.tabs.some((tab) => tab.id === action.id)) return state;
      const { split } = state;
      if (split?.secondPaneType === 'terminal' && split.secondTabId === action.id) return { ...state, focusedPane: 1 };
      return { ...state, activeTabId: action.id, focusedPane: 0 };
    }
    case 'switchTo': {
      const tab = Number.isInteger(action.index) ? state.tabs[action.index] : undefined;
      if (!tab || action.index < 0) return state;
      if (state.split && state.focusedPane === 1) {
        // One pane per tab: the active tab cannot show in the second pane as well.
        if (tab.id === state.activeTabId) return { ...state, focusedPane: 0 };
        return { ...state, split: { ...state.split, secondTabId: tab.id } };
      }
      return { ...state, activeTabId: tab.id };
    }
    case 'split': {
      const { split } = state;
      if (!split) {
        return {
          ...state,
          split: { direction: action.direction, secondTabId: null, secondPaneType: 'terminal', ratio: 0.5, swapped: false },
          focusedPane: 1,
        };
      }
      if (split.direction === action.direction) return { ...state, split: null, focusedPane: 0 };
      return { ...state, split: { ...split, direction: action.direction } };
    }
    case 'closeSplit':
      return { ...state, split: null, focusedPane: 0 };
    case 'swap': {
      const { split } = state;
      if (!split) return state;
      if (split.secondPaneType === 'terminal' && split.secondTabId) {
        return { ...state, activeTabId: split.secondTabId, split: { ...split, secondTabId: state.activeTabId } };
      }
      return { ...state, split: { ...split, swapped: !split.swapped } };
    }
    case 'setRatio':
      if (!state.split || !Number.isFinite(action.ratio)) return state;
      return { ...state, split: { ...state.split, ratio: clampRatio(action.ratio) } };
    case 'showInSecondPane': {
      if (!state.split) return state;
      const { content } = action;
      if (typeof content !== 'string' && !state.tabs.some((tab) => tab.id === content.tabId)) return state;
      const split: Split =
        typeof content === 'string'
          ? { ...state.split, secondPaneType: content, secondTabId: null }
          : { ...state.split, secondPaneType: 'terminal', secondTabId: content.tabId };
      return { ...state, split, focusedPane: 1 };
    }
    case 'focusPane':
      if (action.pane === 1 && !state.split) return state;
      return state.focusedPane === action.pane ? state : { ...state, focusedPane: action.pane };
    case 'rename': {
      const name = action.name.trim();
      if (!name) return state;
      return { ...state, tabs: state.tabs.map((tab) => (tab.id === action.id ? { ...tab, name } : tab)) };
    }
    case 'move': {
      const { from, to } = action;
      const count = state.tabs.length;
      if (from === to || from < 0 || to < 0 || from >= count || to >= count) return state;
      return { ...state, tabs: moveItem(state.tabs, from, to) };
    }
    case 'adopt': {
      if (state.tabs.some((tab) => tab.id === action.id)) {
        if (state.split?.secondTabId === action.id) return { ...state, focusedPane: 1 };
        return { ...state, activeTabId: action.id };
      }
      return { ...state, tabs: [...state.tabs, { id: action.id, name: action.name }], activeTabId: action.id };
    }
    case 'restore': {
      const restored = action.state;
      if (restored.tabs.length === 0) return state;
      const ids = new Set(restored.tabs.map((tab) => tab.id));
      return { ...restored, tabs: [...restored.tabs, ...state.tabs.filter((tab) => !ids.has(tab.id))] };
    }
  }
}

/** The state after `action`, with the consistency rule applied. */
export function reduce(state: WorkspaceState, action: WorkspaceAction): WorkspaceState {
  return consistent(step(state, action));
}

/** The region letters of the two panes while a split is open: [first pane, second pane]. */
export function positionBadges(split: Split): [string, string] {
  const [a, b] = split.direction === 'vertical' ? ['L', 'R'] : ['T', 'B'];
  return split.swapped ? [b, a] : [a, b];
}

/** The workspace state outside React, so that several handle calls in one tick see each other's changes. */
export class WorkspaceStore {
  private state: WorkspaceState = INITIAL_WORKSPACE;
  private readonly listeners = new Listeners();

  readonly getState = (): WorkspaceState => this.state;

  readonly subscribe = this.listeners.subscribe;

  readonly dispatch = (action: WorkspaceAction): void => {
    const next = reduce(this.state, action);
    if (next === this.state) return;
    this.state = next;
    this.listeners.notify();
  };
}
