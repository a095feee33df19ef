// The search part of the workspace's handle: the palette searches every tab's buffer, the find bar
// the focused terminal's.
import type { TerminalPaneHandle } from './TerminalPane';
import type { TerminalWorkspaceHandle } from './workspaceHandle';
import { focusedTerminalId, type WorkspaceState } from './workspaceModel';

/** The highlight waits until the revealed pane has been laid out. */
export const SEARCH_AFTER_FOCUS_MS = 150;

export type SearchHandle = Pick<
  TerminalWorkspaceHandle,
  'searchAllTerminals' | 'focusTerminalAndSearch' | 'clearAllSearchHighlights' | 'searchActiveTerminal' | 'getActiveTerminalMatchCount'
>;

export interface SearchTargets {
  getState(): WorkspaceState;
  /** The panes on screen by tab id. */
  panes: ReadonlyMap<string, TerminalPaneHandle>;
  /** Shows the tab and focuses it. */
  reveal(id: string): void;
  later(ms: number, run: () => void): void;
}

export function searchHandle({ getState, panes, reveal, later }: SearchTargets): SearchHandle {
  const focusedPane = () => panes.get(focusedTerminalId(getState()));
  return {
    searchAllTerminals: (query) => {
      if (!query) return [];
      return getState().tabs.flatMap((tab) => {
        const matches = panes.get(tab.id)?.getBufferMatches(query, 3) ?? [];
        return matches.length > 0 ? [{ tabId: tab.id, tabName: tab.name, matches }] : [];
      });
    },
    focusTerminalAndSearch: (tabId, query) => {
      reveal(tabId);
      if (query) later(SEARCH_AFTER_FOCUS_MS, () => panes.get(tabId)?.searchHighlight(query));
    },
    clearAllSearchHighlights: () => panes.forEach((pane) => pane.searchClear()),
    searchActiveTerminal: (query, direction = 'next') => {
      if (!query) return;
      const pane = focusedPane();
      if (direction === 'prev') pane?.searchHighlightPrev(query);
      else pane?.searchHighlight(query);
    },
    getActiveTerminalMatchCount: (query) => {
      if (!query) return 0;
      return focusedPane()?.getMatchCount(query) ?? 0;
    },
  };
}
