// Handing a terminal to another window, and taking one in. The sending pane stops reading at once,
// because the receiving window starts reading the same session as soon as it adopts it; the tab
// leaves only when the host has accepted the hand-over. If the host refuses, the pane reads again
// and the tab stays, so no shell is left running where no window can reach it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { openNewWindowWithTerminal, sendTerminalToWindow } from '../lib/commands';
import { listen } from '../lib/events';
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
}

export interface TabMoves {
  moveToNewWindow(id: string): void;
  sendToWindow(id: string, label: string): void;
  /** The host's answer to the last refused hand-over, for a few seconds; else null. */
  refusal: string | null;
}

/** Moving this workspace's tabs to other windows, and adopting tabs that other windows send here. */
export function useHandOver({ getState, dispatch, panes }: HandOverTargets): TabMoves {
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

  // A terminal handed over from another window.
  useEffect(() => {
    try {
      return listen('adopt-terminal', (payload) => {
        let tab: unknown;
        try {
          tab = JSON.parse(payload);
        } catch {
          return;
        }
        const { id, name } = (tab ?? {}) as { id?: unknown; name?: unknown };
        if (typeof id === 'string' && id && typeof name === 'string') dispatch({ type: 'adopt', id, name });
      });
    } catch (error) {
      console.error('[Terminal] cannot listen for hand-overs:', error);
      return undefined;
    }
  }, [dispatch]);

  return { moveToNewWindow, sendToWindow, refusal: refusal?.error ?? null };
}
