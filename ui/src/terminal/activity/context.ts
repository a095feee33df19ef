import { createContext, useContext, useEffect, useSyncExternalStore } from 'react';
import { focusedTerminalId, isTabVisible, type WorkspaceState } from '../workspaceModel';
import type { ActivityMark, TerminalActivityStore } from './activityStore';

/** The window's activity store, provided by the app around the terminal workspace. */
export const TerminalActivityContext = createContext<TerminalActivityStore | null>(null);

const never = () => () => {};

/** The mark of one tab, kept current. */
export function useActivityMark(id: string): ActivityMark | null {
  const store = useContext(TerminalActivityContext);
  return useSyncExternalStore(store?.subscribe ?? never, () => store?.markOf(id) ?? null);
}

/** Tells the store which tabs the workspace holds, which are shown and which one takes typing. */
export function useActivityFeed(state: WorkspaceState): void {
  const store = useContext(TerminalActivityContext);
  useEffect(() => {
    if (!store) return;
    store.setTabs(state.tabs);
    store.setShown(state.tabs.filter((tab) => isTabVisible(state, tab.id)).map((tab) => tab.id));
    store.setFocusedTerminal(focusedTerminalId(state) || null);
  }, [store, state]);
}
