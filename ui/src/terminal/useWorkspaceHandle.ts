// What the workspace answers through its handle: tabs and splits for the shortcuts, typing into a
// terminal for delegation, and the search of every buffer.
import { useCallback, useEffect, useImperativeHandle, useRef, type Ref } from 'react';
import { writeToPty } from '../lib/commands';
import { bracketedPaste } from '../agents/safeTyping';
import { searchHandle } from './searchHandle';
import type { ShellReadiness } from './shellReadiness';
import type { TerminalPaneHandle } from './TerminalPane';
import type { TerminalWorkspaceHandle } from './workspaceHandle';
import type { SessionHandle } from './workspaceSession';
import { focusedTerminalId, newTerminalId, type SplitDirection, type WorkspaceStore } from './workspaceModel';

const ignore = () => {};

/**
 * Sends the text to terminal `id` as one bracketed paste. A closing line feed is the Enter key:
 * inside the paste a shell or an agent would only insert it as a line break, and the command would wait.
 */
export function pasteInto(id: string, text: string): void {
  const submit = text.endsWith('\n');
  const body = submit ? text.slice(0, -1) : text;
  void writeToPty(id, `${bracketedPaste(body)}${submit ? '\r' : ''}`).catch(ignore);
}

export interface HandleTargets {
  store: WorkspaceStore;
  panes: ReadonlyMap<string, TerminalPaneHandle>;
  readiness: ShellReadiness;
  addTab(): void;
  closeTab(id: string): void;
  /** The saved-session part of the handle. */
  saved: SessionHandle;
}

export function useWorkspaceHandle(
  ref: Ref<TerminalWorkspaceHandle>,
  { store, panes, readiness, addTab, closeTab, saved }: HandleTargets,
): void {
  const { dispatch, getState } = store;
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  useImperativeHandle(
    ref,
    (): TerminalWorkspaceHandle => ({
      addTab,
      closeActiveTab: () => {
        const id = focusedTerminalId(getState());
        if (id) closeTab(id);
      },
      switchToTab: (index) => dispatch({ type: 'switchTo', index }),
      revealTab: (id) => dispatch({ type: 'reveal', id }),
      splitActivePane: (direction: SplitDirection) => dispatch({ type: 'split', direction }),
      closeSplitPane: () => dispatch({ type: 'closeSplit' }),
      writeToActiveTerminal: (text) => {
        const id = focusedTerminalId(getState());
        if (!id) return null;
        pasteInto(id, text);
        return id;
      },
      writeToTerminal: (id, text) => {
        if (!getState().tabs.some((tab) => tab.id === id)) return false;
        pasteInto(id, text);
        return true;
      },
      focusedTerminal: () => {
        const state = getState();
        const id = focusedTerminalId(state);
        const tab = state.tabs.find((each) => each.id === id);
        return tab ? { id: tab.id, name: tab.name } : null;
      },
      whenReady: (id) => readiness.whenReady(id),
      openTab: async () => {
        const id = newTerminalId();
        dispatch({ type: 'add', id });
        return (await readiness.whenReady(id)) ? id : null;
      },
      ...searchHandle({ getState, panes, reveal: (id) => dispatch({ type: 'reveal', id }), later }),
      ...saved,
    }),
    [addTab, closeTab, dispatch, getState, later, panes, readiness, saved],
  );
}
