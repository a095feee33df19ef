import { useRef } from 'react';
import type { TerminalPaneHandle } from './TerminalPane';

export interface PaneRegistry {
  /** The panes on screen by tab id. */
  panes: Map<string, TerminalPaneHandle>;
  /** The ref callback for the pane of tab `id`; the same function on every render, so React keeps the pane. */
  paneRef(id: string): (handle: TerminalPaneHandle | null) => void;
}

/** The workspace's terminal panes, registered by their ref callbacks as they mount and go. */
export function usePaneRegistry(): PaneRegistry {
  const panes = useRef(new Map<string, TerminalPaneHandle>());
  const callbacks = useRef(new Map<string, (handle: TerminalPaneHandle | null) => void>());
  const paneRef = (id: string) => {
    let callback = callbacks.current.get(id);
    if (!callback) {
      callback = (handle) => {
        if (handle) panes.current.set(id, handle);
        else {
          panes.current.delete(id);
          callbacks.current.delete(id);
        }
      };
      callbacks.current.set(id, callback);
    }
    return callback;
  };
  return { panes: panes.current, paneRef };
}
