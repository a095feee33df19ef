// Which workspace side panel is open, and whether it is docked beside the main area (pinned) or
// floats above it.
export type SidePanelName = 'tasks' | 'docs';

export interface SidePanelState {
  panel: SidePanelName | null;
  pinned: boolean;
}

export const NO_SIDE_PANEL: SidePanelState = { panel: null, pinned: false };

/** The same panel closes (and loses its pin); another one opens, pinned or floating as asked. */
export function toggleSidePanel(state: SidePanelState, panel: SidePanelName, pinned: boolean): SidePanelState {
  if (state.panel === panel) return NO_SIDE_PANEL;
  return { panel, pinned };
}

export function togglePin(state: SidePanelState): SidePanelState {
  return state.panel ? { ...state, pinned: !state.pinned } : state;
}
