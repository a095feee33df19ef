// Where the assistant panel is: hidden, floating over the main area, or docked beside it.
export type DockMode = 'collapsed' | 'overlay' | 'pinned';

export const MIN_PANEL_WIDTH = 280;
export const MAX_PANEL_WIDTH = 600;
export const INITIAL_PANEL_WIDTH = 360;

export const clampWidth = (width: number) => Math.min(MAX_PANEL_WIDTH, Math.max(MIN_PANEL_WIDTH, width));

/** Pinned becomes floating, anything else becomes pinned. */
export const togglePinned = (mode: DockMode): DockMode => (mode === 'pinned' ? 'overlay' : 'pinned');
