// The saved-session side of one window's terminals: where each restored or reopened tab starts and
// what it shows first, the agents waiting to be resumed, the closed tabs, and whose output changed.
// The app's session hook reads and feeds it through the workspace's handle.
import { getSavedTab, type RestoredTab, type RestoredWindowState, type SavedTab, type TerminalActivity } from '../lib/commands';
import { Listeners } from '../lib/listeners';
import { isAgentSessionId, resumeLine, type RunningAgent } from '../agents/agentResume';
import type { Translate } from '../shell/i18n';
import { CLOSED_TABS_KEPT, isTerminalId, restoredPrelude, restoredWorkspace, savedWorkspace } from './sessionSnapshot';
import type { TerminalPaneHandle } from './TerminalPane';
import type { TerminalWorkspaceHandle } from './workspaceHandle';
import type { WorkspaceAction, WorkspaceState } from './workspaceModel';

interface Origin {
  /** Where the new shell starts; null: the project folder. */
  folder: string | null;
  prelude: string;
}

interface ClosedTab {
  tab: SavedTab;
  output: string;
  closedAt: Date;
}

const AGENTS = new Set(['claude', 'aider']);

/** The agent of a saved tab, when it names one of ours. */
function agentOf(value: unknown): RunningAgent | null {
  if (typeof value !== 'object' || value === null) return null;
  const { program, sessionId } = value as Record<string, unknown>;
  if (!AGENTS.has(program as string)) return null;
  return { program: program as RunningAgent['program'], sessionId: isAgentSessionId(sessionId) ? sessionId : null };
}

/** The coding agent in a terminal's foreground, from what the host reports it is doing. */
function agentRunning(activity: TerminalActivity | undefined): RunningAgent | null {
  if (!activity || (activity.state !== 'running' && activity.state !== 'waiting')) return null;
  return agentOf({ program: activity.program });
}

export class WorkspaceSession {
  private readonly origins = new Map<string, Origin>();
  private offers: ReadonlyMap<string, RunningAgent> = new Map();
  /** Agents the page started itself with a conversation id of its choosing. */
  private readonly started = new Map<string, RunningAgent>();
  private closed: ClosedTab[] = [];
  /** Output of closed tabs not yet taken by the saver. */
  private readonly lastOutputs = new Map<string, string>();
  private readonly marks = new Map<string, number>();
  private readonly listeners = new Listeners();

  readonly subscribe = this.listeners.subscribe;

  /** The agents waiting for Resume, by tab. */
  readonly getOffers = (): ReadonlyMap<string, RunningAgent> => this.offers;

  readonly closedCount = (): number => this.closed.length;

  folderOf(id: string): string | null {
    return this.origins.get(id)?.folder ?? null;
  }

  preludeOf(id: string): string | undefined {
    return this.origins.get(id)?.prelude;
  }

  private setOffers(change: (offers: Map<string, RunningAgent>) => void): void {
    const next = new Map(this.offers);
    change(next);
    this.offers = next;
    this.listeners.notify();
  }

  dismiss(id: string): void {
    if (this.offers.has(id)) this.setOffers((offers) => offers.delete(id));
  }

  /** The page started an agent in tab `id`; its conversation id goes into the saved session. */
  agentStarted(id: string, agent: RunningAgent): void {
    this.started.set(id, agent);
    this.listeners.notify();
  }

  /** A restored or reopened tab: its folder, its first text, the agent to offer. */
  private bringBack(tab: RestoredTab | SavedTab, divider: string, t: Translate, output?: string): void {
    const restored = tab as Partial<RestoredTab>;
    const folder = typeof restored.folder === 'string' && restored.folder ? restored.folder : null;
    const notes = restored.folderGone && folder ? [t('terminal.folderGone', { folder: restored.savedFolder ?? '', start: folder })] : [];
    this.origins.set(tab.terminalId, { folder, prelude: restoredPrelude(output ?? restored.output, divider, notes) });
    const agent = agentOf(tab.agent);
    if (agent) this.setOffers((offers) => offers.set(tab.terminalId, agent));
  }

  /** The workspace a saved window comes back as; the tabs' origins and agents are set on the way. */
  restore(saved: RestoredWindowState, divider: string, t: Translate): WorkspaceState {
    const state = restoredWorkspace(saved);
    const kept = new Set(state.tabs.map((tab) => tab.id));
    for (const tab of saved.tabs) if (kept.has(tab.terminalId)) this.bringBack(tab, divider, t);
    this.closed = (saved.closedTabs ?? [])
      .filter((tab) => isTerminalId(tab?.terminalId) && !kept.has(tab.terminalId))
      .map((tab) => ({ tab, output: '', closedAt: new Date() }));
    this.listeners.notify();
    return state;
  }

  /** Tab `tab` is about to close: its output and agent are kept for reopening it. */
  closing(tab: { id: string; name: string }, pane: TerminalPaneHandle | undefined, activity: TerminalActivity | undefined): void {
    const output = pane?.serialize() ?? '';
    const agent = agentRunning(activity);
    const started = this.started.get(tab.id);
    const saved: SavedTab = { terminalId: tab.id, name: tab.name };
    if (agent) saved.agent = { program: agent.program, sessionId: started?.program === agent.program ? (started.sessionId ?? null) : null };
    this.closed = [...this.closed.filter((each) => each.tab.terminalId !== tab.id), { tab: saved, output, closedAt: new Date() }].slice(
      -CLOSED_TABS_KEPT,
    );
    this.lastOutputs.set(tab.id, output);
    this.started.delete(tab.id);
    this.dismiss(tab.id);
    this.listeners.notify();
  }

  /** The terminal id of the most recently closed tab, or null. */
  lastClosed(): string | null {
    return this.closed.at(-1)?.tab.terminalId ?? null;
  }

  /**
   * The most recently closed tab, taken off the list and set up to come back; null when there is none.
   * `saved`: what the host knows of it (its folder, checked, and its agent), when it answered.
   */
  reopen(divider: (closedAt: Date) => string, t: Translate, saved?: RestoredTab | null): SavedTab | null {
    const last = this.closed.at(-1);
    if (!last) return null;
    this.closed = this.closed.slice(0, -1);
    const known = saved?.terminalId === last.tab.terminalId ? saved : null;
    const tab = known ? { ...known, name: last.tab.name, agent: last.tab.agent ?? known.agent } : last.tab;
    this.bringBack(tab, divider(last.closedAt), t, last.output || undefined);
    this.listeners.notify();
    return last.tab;
  }

  saved(state: WorkspaceState) {
    return savedWorkspace(
      state,
      this.closed.map((each) => each.tab),
      this.started,
    );
  }

  /** Each tab's output that changed since the last call (every tab's with `all`), closed tabs' last output included. */
  takeOutputs(state: WorkspaceState, panes: ReadonlyMap<string, TerminalPaneHandle>, all = false): [string, string][] {
    const outputs: [string, string][] = [...this.lastOutputs];
    this.lastOutputs.clear();
    for (const tab of state.tabs) {
      const pane = panes.get(tab.id);
      if (!pane) continue;
      const mark = pane.outputMark();
      if (!all && this.marks.get(tab.id) === mark) continue;
      this.marks.set(tab.id, mark);
      outputs.push([tab.id, pane.serialize()]);
    }
    for (const id of [...this.marks.keys()]) if (!state.tabs.some((tab) => tab.id === id)) this.marks.delete(id);
    return outputs;
  }

  /** The line that resumes the agent of tab `id`, taking its offer; null when it has none or a setting cannot be typed. */
  takeResumeLine(id: string, model: string, ollamaUrl: string): string | null {
    const agent = this.offers.get(id);
    if (!agent) return null;
    const line = resumeLine(agent, model, ollamaUrl);
    if (typeof line !== 'string') return null;
    this.dismiss(id);
    return line;
  }
}

export type SessionHandle = Pick<
  TerminalWorkspaceHandle,
  'savedWorkspace' | 'subscribeSaved' | 'takeOutputs' | 'restoreTabs' | 'reopenClosedTab'
>;

export interface SessionTargets {
  session: WorkspaceSession;
  getState(): WorkspaceState;
  dispatch(action: WorkspaceAction): void;
  subscribe(listener: () => void): () => void;
  panes: ReadonlyMap<string, TerminalPaneHandle>;
  t: Translate;
}

export function sessionHandle({ session, getState, dispatch, subscribe, panes, t }: SessionTargets): SessionHandle {
  const divider = (time: string) => t('terminal.restoredDivider', { time });
  return {
    savedWorkspace: () => session.saved(getState()),
    subscribeSaved: (listener) => {
      const stopState = subscribe(listener);
      const stopSession = session.subscribe(listener);
      return () => {
        stopState();
        stopSession();
      };
    },
    takeOutputs: (all) => session.takeOutputs(getState(), panes, all),
    restoreTabs: (saved, time) => dispatch({ type: 'restore', state: session.restore(saved, divider(time), t) }),
    reopenClosedTab: () => {
      const id = session.lastClosed();
      if (!id) return false;
      const bringBack = (saved: RestoredTab | null) => {
        if (session.lastClosed() !== id) return;
        const tab = session.reopen(
          (closedAt) => divider(closedAt.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })),
          t,
          saved,
        );
        if (tab) dispatch({ type: 'adopt', id: tab.terminalId, name: tab.name });
      };
      // The host knows the folder its shell was in last; without an answer the tab starts in the project folder.
      try {
        getSavedTab(id).then(bringBack, () => bringBack(null));
      } catch {
        bringBack(null);
      }
      return true;
    },
  };
}
