// What the App root may ask of the terminal workspace: keyboard shortcuts, delegation and search
// go through this handle.

import type { RestoredWindowState } from '../lib/commands';
import type { BufferMatch } from './bufferSearch';
import type { SavedWorkspace } from './sessionSnapshot';
import type { SplitDirection } from './workspaceModel';

export type { BufferMatch, SplitDirection };

export interface TerminalSearchResult {
  tabId: string;
  tabName: string;
  /** Up to three matching lines of the tab's buffer, each with its line number. */
  matches: BufferMatch[];
}

export interface TerminalWorkspaceHandle {
  addTab(): void;
  closeActiveTab(): void;
  switchToTab(index: number): void;
  /** Selects the tab of terminal `id` (in the pane that shows it) and focuses it; nothing when this window has no such tab. */
  revealTab(id: string): void;
  splitActivePane(direction: SplitDirection): void;
  closeSplitPane(): void;
  /**
   * Sends the text to the focused terminal inside bracketed-paste markers; a line feed at its end
   * is sent after the paste, as Enter. Answers the terminal written to, or null when there is none.
   */
  writeToActiveTerminal(text: string): string | null;
  /** The same into terminal `id` of this window; false when it has no such tab. */
  writeToTerminal(id: string, text: string): boolean;
  /** The tab that keyboard input goes to (the second pane's when that has the focus); null when there is none. */
  focusedTerminal(): { id: string; name: string } | null;
  /** True once the shell of tab `id` runs; false when the tab goes or its shell does not answer in time. */
  whenReady(id: string): Promise<boolean>;
  /** Opens a tab (it becomes the active one) and answers its id once its shell runs; null when it did not start. */
  openTab(): Promise<string | null>;
  searchAllTerminals(query: string): TerminalSearchResult[];
  focusTerminalAndSearch(tabId: string, query: string): void;
  clearAllSearchHighlights(): void;
  searchActiveTerminal(query: string, direction?: 'next' | 'prev'): void;
  getActiveTerminalMatchCount(query: string): number;
  /** The window's tabs, split and closed tabs as the saved session keeps them. */
  savedWorkspace(): SavedWorkspace;
  /** Calls `listener` whenever what savedWorkspace answers may have changed. */
  subscribeSaved(listener: () => void): () => void;
  /** [terminal id, serialized output] of each tab whose output changed since the last call (of every tab with `all`). */
  takeOutputs(all?: boolean): [string, string][];
  /** Brings a saved window's tabs back: names, split, folders, earlier output above "restored · `time`", agents to resume. */
  restoreTabs(saved: RestoredWindowState, time: string): void;
  /** Brings the most recently closed tab back; false when there is none. */
  reopenClosedTab(): boolean;
}
