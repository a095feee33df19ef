// What the App root may ask of the terminal workspace: keyboard shortcuts, delegation and search
// go through this handle.

import type { BufferMatch } from './bufferSearch';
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
  searchAllTerminals(query: string): TerminalSearchResult[];
  focusTerminalAndSearch(tabId: string, query: string): void;
  clearAllSearchHighlights(): void;
  searchActiveTerminal(query: string, direction?: 'next' | 'prev'): void;
  getActiveTerminalMatchCount(query: string): number;
}
