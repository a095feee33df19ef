// The window's part of the saved session. At start the page asks the host what this window held last
// time and brings it back (project, view, tabs); only after that answer does it save, so that an empty
// start never replaces what it was about to get back. Then it sends its state when it changes and the
// output of busy tabs every few seconds, and everything once more before the app quits.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import {
  getRestoredWindowState,
  openRestoredWindows,
  saveTerminalOutput,
  saveWindowSession,
  type RestoredWindow,
  type SavedWindowState,
} from '../lib/commands';
import { quietly } from '../lib/quietly';
import { currentWindowLabel } from '../lib/window';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';
import type { ViewName } from './Sidebar';

/** How often the window's state is compared with what was sent last. */
export const STATE_CHECK_MS = 1000;
/** How often busy tabs' output is sent. */
export const OUTPUT_SAVE_MS = 2000;

const VIEWS: ReadonlySet<string> = new Set<ViewName>(['terminal', 'tasks', 'docs', 'settings']);

export type SessionNotice = NonNullable<RestoredWindow['notice']>;

export interface SessionInputs {
  /** The active project's folder, or null. */
  project: string | null;
  /** The known projects once read; null while they are being read. */
  projects: readonly { id: string; path: string }[] | null;
  openProject(id: string): void;
  view: ViewName;
  setView(view: ViewName): void;
  restoreOutput: boolean;
  lang: string;
  workspace: RefObject<TerminalWorkspaceHandle | null>;
  /** Runs `run` with the workspace, loading it first when needed. */
  withWorkspace(run: (handle: TerminalWorkspaceHandle) => void): void;
}

export interface SessionRestore {
  /** The host answered and the saved project, if any, has been chosen: the picker may open by itself. */
  settled: boolean;
  notice: SessionNotice | null;
  dismissNotice(): void;
  /** Sends the state and every tab's output; resolves when the host has them. */
  flush(): Promise<void>;
}

/** "18 Dec, 10:57" in the window's language; "" for a time that cannot be read. */
export function restoredTime(savedAt: string | null, lang: string): string {
  const time = savedAt ? new Date(savedAt) : null;
  if (!time || Number.isNaN(time.getTime())) return '';
  try {
    return time.toLocaleString(lang, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
  } catch {
    return time.toLocaleString();
  }
}

export function useSessionRestore(inputs: SessionInputs): SessionRestore {
  const latest = useRef(inputs);
  useEffect(() => {
    latest.current = inputs;
  });
  const [answered, setAnswered] = useState(false);
  const [projectToOpen, setProjectToOpen] = useState<string | null>(null);
  // Until the workspace holds the restored tabs, a save would replace them with an empty window.
  const [tabsToRestore, setTabsToRestore] = useState(false);
  const [notice, setNotice] = useState<SessionNotice | null>(null);
  const sent = useRef('');

  useEffect(() => {
    let live = true;
    const label = currentWindowLabel();
    const apply = (reply: RestoredWindow) => {
      if (!live) return;
      if (reply.notice) setNotice(reply.notice);
      if (label === 'main' && reply.restore && reply.otherWindows > 0) quietly(openRestoredWindows);
      const state = reply.restore ? reply.state : null;
      if (state) {
        const { setView, withWorkspace, lang } = latest.current;
        if (VIEWS.has(state.view)) setView(state.view as ViewName);
        if (state.tabs.length > 0) {
          setTabsToRestore(true);
          withWorkspace((handle) => {
            handle.restoreTabs(state, restoredTime(reply.savedAt, lang));
            setTabsToRestore(false);
          });
        }
        if (typeof state.project === 'string') setProjectToOpen(state.project);
      }
      setAnswered(true);
    };
    try {
      getRestoredWindowState(label).then(apply, (error) => {
        console.warn('[session] the last session is not available:', error);
        if (live) setAnswered(true);
      });
    } catch {
      // No host: nothing to restore, nothing to save.
    }
    return () => {
      live = false;
    };
  }, []);

  // The saved project opens once the project list is read; one that left the list stays closed.
  const { projects } = inputs;
  useEffect(() => {
    if (projectToOpen === null || projects === null) return;
    const project = projects.find((each) => each.path === projectToOpen);
    if (project) latest.current.openProject(project.id);
    setProjectToOpen(null);
  }, [projectToOpen, projects]);

  const stateNow = useCallback((): SavedWindowState => {
    const { project, view, workspace } = latest.current;
    const terminals = workspace.current?.savedWorkspace() ?? { tabs: [], activeTab: null, layout: undefined, closedTabs: [] };
    return { project, view, ...terminals };
  }, []);

  const saveState = useCallback(
    (force = false): Promise<unknown> => {
      const state = stateNow();
      const text = JSON.stringify(state);
      if (!force && text === sent.current) return Promise.resolve();
      sent.current = text;
      return saveWindowSession(currentWindowLabel(), state).catch((error) =>
        console.warn('[session] the window state was not saved:', error),
      );
    },
    [stateNow],
  );

  const saveOutputs = useCallback((all = false): Promise<unknown> => {
    const { restoreOutput, workspace } = latest.current;
    const outputs = workspace.current?.takeOutputs(all) ?? [];
    if (!restoreOutput) return Promise.resolve();
    return Promise.all(outputs.map(([id, output]) => saveTerminalOutput(id, output).catch(() => {})));
  }, []);

  const saving = answered && projectToOpen === null && !tabsToRestore;
  useEffect(() => {
    if (!saving) return;
    void saveState();
    const stateTimer = setInterval(() => void saveState(), STATE_CHECK_MS);
    const outputTimer = setInterval(() => void saveOutputs(), OUTPUT_SAVE_MS);
    return () => {
      clearInterval(stateTimer);
      clearInterval(outputTimer);
    };
  }, [saving, saveState, saveOutputs]);

  // A new project or view is sent at once, not at the next check.
  const { project, view } = inputs;
  useEffect(() => {
    if (saving) void saveState();
  }, [saving, project, view, saveState]);

  const flush = useCallback(async () => {
    if (!saving) return;
    await Promise.all([saveState(true), saveOutputs(true)]);
  }, [saving, saveState, saveOutputs]);

  return { settled: saving, notice, dismissNotice: useCallback(() => setNotice(null), []), flush };
}
