import { useLayoutEffect, useRef, useState } from 'react';
import type { Renaming } from './TabStrip';
import type { WorkspaceStore } from './workspaceModel';

export interface TabRenaming {
  /** The tab being renamed and the name typed so far; null when none is. */
  renaming: Renaming | null;
  start(id: string): void;
  change(text: string): void;
  /** Ends the rename, keeping the typed name or not; a second end (a blur right after Enter) does nothing. */
  end(keep: boolean): void;
}

/** Renaming a tab in place, in the strip. */
export function useTabRenaming({ dispatch, getState }: WorkspaceStore): TabRenaming {
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  // Read by the end of a rename, which a blur right after Enter would otherwise run a second time.
  const renamingNow = useRef<Renaming | null>(null);
  useLayoutEffect(() => {
    renamingNow.current = renaming;
  });
  return {
    renaming,
    start: (id) => {
      const tab = getState().tabs.find((candidate) => candidate.id === id);
      if (tab) setRenaming({ id, text: tab.name });
    },
    change: (text) => setRenaming((current) => (current ? { ...current, text } : current)),
    end: (keep) => {
      const current = renamingNow.current;
      if (!current) return;
      renamingNow.current = null;
      setRenaming(null);
      if (keep) dispatch({ type: 'rename', id: current.id, name: current.text });
    },
  };
}
