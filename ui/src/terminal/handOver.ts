// Handing a terminal to another window, and taking one in. The sending pane stops reading at once,
// because the receiving window starts reading the same session as soon as it adopts it; the tab
// leaves only when the host has accepted the hand-over. If the host refuses, the pane reads again
// and the tab stays, so no shell is left running where no window can reach it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { openNewWindowWithTerminal, sendTerminalToWindow } from '../lib/commands';
import { AdoptionQueue } from './adoptions';
import type { WorkspaceAction, WorkspaceState } from './workspaceModel';

/** How long the workspace says why a tab could not be moved. */
export const NOTICE_MS = 6000;

export interface HandedOverPane {
  detach(): void;
  reattach(): void;
}

export type HandOverResult = { sent: true } | { sent: false; error: string };

/** Sends the pane's session away; on failure the pane is reading again and the error is logged. */
export async function handOver(pane: HandedOverPane | undefined, send: () => Promise<unknown>): Promise<HandOverResult> {
  pane?.detach();
  try {
    await send();
    return { sent: true };
  } catch (error) {
    console.error('[Terminal] the terminal could not be moved to another window; it stays here:', error);
    pane?.reattach();
    return { sent: false, error: error instanceof Error ? error.message : String(error) };
  }
}

export interface HandOverTargets {
  getState(): WorkspaceState;
  dispatch(action: WorkspaceAction): void;
  /** The mounted panes by tab id. */
  panes: ReadonlyMap<string, HandedOverPane>;
  /** Hand-overs heard before the workspace was mounted, and later ones. */
  adoptions?: AdoptionQueue;
}

export interface TabMoves {
  moveToNewWindow(id: string): void;
  sendToWindow(id: string, label: string): void;
  /** The host's answer to the last refused hand-over, for a few seconds; else null. */
  refusal: string | null;
}

/** Moving this workspace's tabs to other windows, and adopting tabs that other windows send here. */
export function useHandOver({ getState, dispatch, panes, adoptions }: HandOverTargets): TabMoves {
  const [refusal, setRefusal] = useState<{ error: string } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const moveTab = useCallback(
    (id: string, send: (name: string) => Promise<unknown>) => {
      const tab = getState().tabs.find((candidate) => candidate.id === id);
      if (!tab) return;
      void handOver(panes.get(id), () => send(tab.name)).then((result) => {
        if (result.sent) {
          dispatch({ type: 'remove', id });
          return;
        }
        setRefusal({ error: result.error });
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setRefusal(null), NOTICE_MS);
      });
    },
    [dispatch, getState, panes],
  );
  const moveToNewWindow = useCallback((id: string) => moveTab(id, (name) => openNewWindowWithTerminal(id, name)), [moveTab]);
  const sendToWindow = useCallback((id: string, label: string) => moveTab(id, (name) => sendTerminalToWindow(id, name, label)), [moveTab]);

  // Terminals handed over from other windows: from the app shell's queue, or, without one, heard here.
  useEffect(() => {
    const queue = adoptions ?? new AdoptionQueue();
    let stop = () => {};
    if (!adoptions) {
      try {
        stop = queue.listen();
      } catch (error) {
        console.error('[Terminal] cannot listen for hand-overs:', error);
      }
    }
    const release = queue.take(({ id, name }) => dispatch({ type: 'adopt', id, name }));
    return () => {
      release();
      stop();
    };
  }, [adoptions, dispatch]);

  return { moveToNewWindow, sendToWindow, refusal: refusal?.error ?? null };
}
