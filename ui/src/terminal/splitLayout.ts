// Where the panes and the divider of a split sit in the content area, and where a dragged divider
// lands: plain geometry, no React.
import type { CSSProperties } from 'react';
import { isTabVisible, type PaneIndex, type Split, type SplitDirection, type WorkspaceState } from './workspaceModel';

/** Half the divider's thickness: each region gives this much of its share to the divider. */
const HALF_DIVIDER_PX = 2;

/** Position of a pane's region in the content area; the first pane takes the top-left one unless swapped. */
export function regionStyle(split: Split | null, pane: PaneIndex): CSSProperties {
  if (!split) return { inset: 0 };
  const topLeft = (pane === 0) !== split.swapped;
  const share = topLeft ? split.ratio * 100 : 100 - split.ratio * 100;
  const size = `calc(${share}% - ${HALF_DIVIDER_PX}px)`;
  if (split.direction === 'vertical') {
    return topLeft ? { top: 0, bottom: 0, left: 0, width: size } : { top: 0, bottom: 0, right: 0, width: size };
  }
  return topLeft ? { left: 0, right: 0, top: 0, height: size } : { left: 0, right: 0, bottom: 0, height: size };
}

/** The divider: 4 px thick, centred on the boundary between the regions. */
export function dividerStyle(split: Split): CSSProperties {
  const at = `calc(${split.ratio * 100}% - ${HALF_DIVIDER_PX}px)`;
  const thickness = 2 * HALF_DIVIDER_PX;
  return split.direction === 'vertical'
    ? { top: 0, bottom: 0, left: at, width: thickness }
    : { left: 0, right: 0, top: at, height: thickness };
}

/** The pane a tab is shown in, or null when it is hidden. */
export function paneOf(state: WorkspaceState, id: string): PaneIndex | null {
  if (id === state.activeTabId) return 0;
  return isTabVisible(state, id) ? 1 : null;
}

/** The share of the top or left region for a pointer at (x, y) over the content area `box` (not yet clamped). */
export function ratioAt(direction: SplitDirection, box: Pick<DOMRect, 'left' | 'top' | 'width' | 'height'>, x: number, y: number): number {
  return direction === 'vertical' ? (x - box.left) / box.width : (y - box.top) / box.height;
}
