// The terminal workspace (and its emulator) is loaded when first needed: a project is open, the
// terminal view shows, a terminal is handed over to this window or a shortcut asks for it. Until
// then hand-overs wait in the queue and actions for the workspace here; once mounted it stays.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type RefObject } from 'react';
import { AdoptionQueue } from '../terminal/adoptions';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';

export interface TerminalSlot {
  /** The mounted workspace's handle, or null. */
  workspace: RefObject<TerminalWorkspaceHandle | null>;
  /** The ref the workspace is mounted with. */
  attach(handle: TerminalWorkspaceHandle | null): void;
  /** Runs `run` with the workspace now, or once it is mounted (which this asks for). */
  withWorkspace(run: (handle: TerminalWorkspaceHandle) => void): void;
  adoptions: AdoptionQueue;
  /** Whether the workspace is (to be) mounted. */
  wanted: boolean;
}

/** `needed`: the window has a reason of its own to show terminals now. */
export function useTerminalSlot(needed: boolean): TerminalSlot {
  const workspace = useRef<TerminalWorkspaceHandle | null>(null);
  const [adoptions] = useState(() => new AdoptionQueue());
  const [wanted, setWanted] = useState(false);
  const waitingForWorkspace = useRef<((handle: TerminalWorkspaceHandle) => void)[]>([]);

  const attach = useCallback((handle: TerminalWorkspaceHandle | null) => {
    workspace.current = handle;
    if (handle) for (const run of waitingForWorkspace.current.splice(0)) run(handle);
  }, []);
  const withWorkspace = useCallback((run: (handle: TerminalWorkspaceHandle) => void) => {
    if (workspace.current && waitingForWorkspace.current.length === 0) run(workspace.current);
    else {
      waitingForWorkspace.current.push(run);
      setWanted(true);
    }
  }, []);

  useEffect(() => {
    try {
      return adoptions.listen();
    } catch (error) {
      console.error('[App] cannot listen for terminals handed to this window:', error);
      return undefined;
    }
  }, [adoptions]);
  const handedOver = useSyncExternalStore(adoptions.subscribe, adoptions.hasWaiting);

  if ((needed || handedOver) && !wanted) setWanted(true);
  return { workspace, attach, withWorkspace, adoptions, wanted };
}
