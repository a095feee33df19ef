// Going to a search palette result: the view comes forward (with the tab or document), and once that
// view says it is shown the find bar opens with the query; once the bar is shown the match is counted
// and, outside the terminal, the first one selected.
import { useCallback, useRef, useState, type RefObject } from 'react';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';
import type { SearchResult } from './search/searchLogic';
import type { useFindBar } from './search/useFindBar';
import type { ViewName } from './Sidebar';

type ResultView = Extract<ViewName, 'terminal' | 'tasks' | 'docs'>;

interface Arrival {
  view: ResultView;
  query: string;
  /** What follows once the find bar shows the query. */
  then(): void;
}

interface ResultNavigation {
  setView(view: ViewName): void;
  /** Asks the Docs view to open a document and shows that view. */
  openDocument(id: string): void;
  workspace: RefObject<TerminalWorkspaceHandle | null>;
  find: Pick<ReturnType<typeof useFindBar>, 'openWith' | 'recount' | 'step'>;
}

export function useResultNavigation({ setView, openDocument, workspace, find }: ResultNavigation) {
  const { openWith, recount, step } = find;
  // The palette's last normalised query, handed to the find bar when a result is chosen.
  const lastQuery = useRef('');
  const arrival = useRef<Arrival | null>(null);
  // A navigation renders the window again, so the view it waits for gets to say it is shown.
  const [, setNavigations] = useState(0);

  const searchTerminals = useCallback(
    (query: string) => {
      lastQuery.current = query;
      return workspace.current?.searchAllTerminals(query) ?? [];
    },
    [workspace],
  );

  const navigate = useCallback(
    (result: SearchResult) => {
      const query = lastQuery.current;
      if (result.type === 'terminal') {
        setView('terminal');
        if (result.tabId) workspace.current?.focusTerminalAndSearch(result.tabId, query);
        arrival.current = { view: 'terminal', query, then: () => recount(query) };
      } else if (result.type === 'note') {
        openDocument(result.id);
        arrival.current = { view: 'docs', query, then: () => (recount(query), step(query, 'next')) };
      } else {
        setView('tasks');
        arrival.current = { view: 'tasks', query, then: () => (step(query, 'next'), recount(query)) };
      }
      setNavigations((count) => count + 1);
    },
    [setView, openDocument, workspace, recount, step],
  );

  /** A view says it has been rendered while shown (for Docs: with the asked-for document open). */
  const shown = useCallback(
    (view: ViewName) => {
      const waiting = arrival.current;
      if (!waiting || waiting.view !== view) return;
      arrival.current = null;
      openWith(waiting.query, waiting.then);
    },
    [openWith],
  );

  return { searchTerminals, navigate, shown };
}
