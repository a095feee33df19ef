import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';

/** The width for a pointer that has travelled `travel` pixels to the right since the press (left is negative). */
export type WidthAfterDrag = (startWidth: number, travel: number) => number;

/**
 * A pane resized by dragging its handle: returns the handle's pointer-down handler. From the press
 * until the pointer is released (or the system takes it), each move sets the width `widthAfter`
 * gives for the pointer's travel. The handle captures the pointer, so a release outside the window
 * still ends the drag, and a pane that goes away during a drag stops following it.
 */
export function usePaneResize(width: number, setWidth: (width: number) => void, widthAfter: WidthAfterDrag) {
  const latest = useRef({ width, setWidth, widthAfter });
  latest.current = { width, setWidth, widthAfter };
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);

  return (event: ReactPointerEvent<HTMLElement>) => {
    event.preventDefault();
    endDrag.current?.();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const startX = event.clientX;
    const startWidth = latest.current.width;
    const onMove = (move: PointerEvent) => latest.current.setWidth(latest.current.widthAfter(startWidth, move.clientX - startX));
    const onEnd = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onEnd);
      window.removeEventListener('pointercancel', onEnd);
      endDrag.current = null;
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onEnd);
    window.addEventListener('pointercancel', onEnd);
    endDrag.current = onEnd;
  };
}
