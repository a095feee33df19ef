import { useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';

const EDITOR_MIN_WIDTH = 300;
const EDITOR_START_WIDTH = 440;

/**
 * The width of the document editor beside the board, and the divider's drag that changes it: the
 * editor keeps at least its minimum and takes at most half of `layout`.
 */
export function useEditorWidth(layout: RefObject<HTMLElement | null>): [width: number, dragDivider: (event: ReactPointerEvent) => void] {
  const [width, setWidth] = useState(EDITOR_START_WIDTH);
  const dragDivider = (event: ReactPointerEvent) => {
    const container = layout.current;
    if (!container) return;
    event.preventDefault();
    const move = (moveEvent: PointerEvent) => {
      const bounds = container.getBoundingClientRect();
      setWidth(Math.max(EDITOR_MIN_WIDTH, Math.min(bounds.width / 2, bounds.right - moveEvent.clientX)));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  return [width, dragDivider];
}
