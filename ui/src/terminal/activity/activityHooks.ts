import { useContext, useEffect, useSyncExternalStore } from 'react';
import { isTabVisible, type WorkspaceState } from '../workspaceModel';
import { TerminalActivityContext } from './activityContext';
import type { ActivityMark } from './activityStore';

export { TerminalActivityContext };

const never = () => () => {};

/** The mark of one tab, kept current. */
export function useActivityMark(id: string): ActivityMark | null {
  const store = useContext(TerminalActivityContext);
  return useSyncExternalStore(store?.subscribe ?? never, () => store?.markOf(id) ?? null);
}

/** The program the terminal's state is about (for "done": the one that ended), kept current. */
export function useActivityProgram(id: string): string | null {
  const store = useContext(TerminalActivityContext);
  return useSyncExternalStore(store?.subscribe ?? never, () => store?.activityOf(id)?.program ?? null);
}

/** Tells the store which tabs the workspace holds and which are shown. */
export function useActivityFeed(state: WorkspaceState): void {
  const store = useContext(TerminalActivityContext);
  useEffect(() => {
    if (!store) return;
    store.setTabs(state.tabs);
    store.setShown(state.tabs.filter((tab) => isTabVisible(state, tab.id)).map((tab) => tab.id));
  }, [store, state]);
}
