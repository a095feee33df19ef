import { useState, type RefObject } from 'react';
import { usePaneResize } from '../../shell/usePaneResize';

const EDITOR_MIN_WIDTH = 300;
const EDITOR_START_WIDTH = 440;

/**
 * The width of the document editor beside the board, and the divider's drag that changes it: the
 * editor follows the pointer, keeps at least its minimum and takes at most half of `layout`.
 */
export function useEditorWidth(layout: RefObject<HTMLElement | null>) {
  const [width, setWidth] = useState(EDITOR_START_WIDTH);
  const dragDivider = usePaneResize(width, setWidth, (startWidth, travel) => {
    const half = (layout.current?.getBoundingClientRect().width ?? Infinity) / 2;
    // The editor is right of the divider: moving left widens it.
    return Math.max(EDITOR_MIN_WIDTH, Math.min(half, startWidth - travel));
  });
  return [width, dragDivider] as const;
}
