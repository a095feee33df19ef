// What the terminals of this window are doing, as the tabs, the tab list and the window title show
// it. The host sends every terminal's changes to every window; the store keeps them all (a tab may
// arrive later by hand-over) and answers for the tabs this window holds. A waiting or finished
// terminal keeps its mark until the user has looked at it: its tab shown in a focused window.
import type { TerminalActivity } from '../../lib/commands';
import { Listeners } from '../../lib/listeners';

export type ActivityMark = 'running' | 'waiting' | 'done';

/** A program must have been busy this long before its wait or its end is worth a notification. */
export const NOTIFY_AFTER_BUSY_MS = 3000;

export interface ActivityNotice {
  terminalId: string;
  tabName: string;
  state: 'waiting' | 'done';
  program: string | null;
  exitStatus: number | null;
}

interface Entry {
  activity: TerminalActivity;
  /** The user has seen this state of the terminal. */
  seen: boolean;
}

const STATES = new Set(['idle', 'running', 'waiting', 'done']);

/** The payload of a "terminal-activity" event, or undefined when it is not one. */
export function parseActivity(payload: string): TerminalActivity | undefined {
  try {
    const value: unknown = JSON.parse(payload);
    if (typeof value !== 'object' || value === null) return undefined;
    const { id, state, program, exitStatus, busyMs } = value as Record<string, unknown>;
    if (typeof id !== 'string' || typeof state !== 'string' || !STATES.has(state)) return undefined;
    return {
      id,
      state: state as TerminalActivity['state'],
      program: typeof program === 'string' ? program : null,
      exitStatus: typeof exitStatus === 'number' ? exitStatus : null,
      busyMs: typeof busyMs === 'number' ? busyMs : 0,
    };
  } catch {
    return undefined;
  }
}

export class TerminalActivityStore {
  private readonly entries = new Map<string, Entry>();
  private tabs = new Map<string, string>();
  private shown = new Set<string>();
  private focused = false;
  private viewShown = true;
  /** Task item id → the terminal its delegation was typed into. */
  private readonly delegations = new Map<string, string>();
  private lastWaitingItems: ReadonlySet<string> = new Set();
  private readonly listeners = new Listeners();
  private version = 0;

  /** `notify` is asked to raise a desktop notification for a tab of this window. */
  constructor(private readonly notify: (notice: ActivityNotice) => void = () => {}) {}

  /** A change from the host. */
  receive(activity: TerminalActivity): void {
    const before = this.entries.get(activity.id);
    const looking = this.isLooking(activity.id);
    this.entries.set(activity.id, { activity, seen: looking });
    const { state } = activity;
    // A report that only completes the exit status of an end already announced raises nothing new.
    const repeated = before?.activity.state === state && state === 'done';
    if (
      (state === 'waiting' || state === 'done') &&
      !repeated &&
      !looking &&
      this.tabs.has(activity.id) &&
      activity.busyMs >= NOTIFY_AFTER_BUSY_MS
    ) {
      this.notify({
        terminalId: activity.id,
        tabName: this.tabs.get(activity.id) ?? '',
        state,
        program: activity.program,
        exitStatus: activity.exitStatus,
      });
    }
    this.changed();
  }

  /** The current states answered by the host, taken as they are (nothing is announced for them). */
  seed(activities: readonly TerminalActivity[]): void {
    for (const activity of activities) {
      if (!this.entries.has(activity.id)) this.entries.set(activity.id, { activity, seen: false });
    }
    this.changed();
  }

  /** The tabs this window holds. */
  setTabs(tabs: Iterable<{ id: string; name: string }>): void {
    this.tabs = new Map([...tabs].map((tab) => [tab.id, tab.name]));
    this.changed();
  }

  /** The tabs shown right now: the active one and a terminal in the second pane, while the terminal view is up. */
  setShown(ids: Iterable<string>): void {
    this.shown = new Set(ids);
    this.lookedAt();
  }

  /** Whether the terminal view is up (not another view in its place). */
  setViewShown(shown: boolean): void {
    this.viewShown = shown;
    this.lookedAt();
  }

  /** Task items a delegation typed into terminal `terminalId`; a later delegation of an item replaces its terminal. */
  recordDelegation(itemIds: readonly string[], terminalId: string): void {
    for (const id of itemIds) this.delegations.set(id, terminalId);
    this.changed();
  }

  /** The delegated items whose terminal waits for its user; the same set until that changes (for useSyncExternalStore). */
  readonly waitingItems = (): ReadonlySet<string> => {
    const items = new Set<string>();
    for (const [item, terminal] of this.delegations) if (this.isWaiting(terminal)) items.add(item);
    const last = this.lastWaitingItems;
    if (last.size !== items.size || [...items].some((item) => !last.has(item))) this.lastWaitingItems = items;
    return this.lastWaitingItems;
  };

  /** Whether this window has the focus. */
  setFocused(focused: boolean): void {
    this.focused = focused;
    this.lookedAt();
  }

  private lookedAt(): void {
    if (!this.focused || !this.viewShown) return;
    let marked = false;
    for (const id of this.shown) {
      const entry = this.entries.get(id);
      if (entry && !entry.seen) {
        entry.seen = true;
        marked = true;
      }
    }
    if (marked) this.changed();
  }

  /** The tab is closed for good: its state, and the delegations typed into it, go with it. */
  forget(id: string): void {
    let changed = this.entries.delete(id);
    for (const [item, terminal] of this.delegations) {
      if (terminal === id) changed = this.delegations.delete(item);
    }
    if (changed) this.changed();
  }

  markOf(id: string): ActivityMark | null {
    const entry = this.entries.get(id);
    if (!entry) return null;
    const { state } = entry.activity;
    if (state === 'running') return 'running';
    if ((state === 'waiting' || state === 'done') && !entry.seen) return state;
    return null;
  }

  activityOf(id: string): TerminalActivity | undefined {
    return this.entries.get(id)?.activity;
  }

  /** How many terminals of this window wait for their user. */
  readonly waitingCount = (): number => {
    let count = 0;
    for (const id of this.tabs.keys()) if (this.entries.get(id)?.activity.state === 'waiting') count += 1;
    return count;
  };

  isWaiting(id: string): boolean {
    return this.entries.get(id)?.activity.state === 'waiting';
  }

  readonly subscribe = this.listeners.subscribe;

  /** Changes with every change, for useSyncExternalStore. */
  getVersion = (): number => this.version;

  private isLooking(id: string): boolean {
    return this.focused && this.viewShown && this.shown.has(id);
  }

  private changed(): void {
    this.version += 1;
    this.listeners.notify();
  }
}
