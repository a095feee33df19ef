import { useEffect, useRef, type RefObject } from 'react';

/**
 * Calls `onOutside` for a click outside every element marked with `data-docs-menu` and outside the
 * elements of `inside` (the menus, and the buttons that open one, which replace or close the open
 * menu themselves), while `active`. The listener is installed after the opening click has finished,
 * so that click does not close the menu it opened.
 */
export function useOutsideClick(active: boolean, onOutside: () => void, inside: readonly RefObject<Element | null>[] = []): void {
  // Read at the click: the elements may mount after the menu opens.
  const insideNow = useRef(inside);
  useEffect(() => {
    insideNow.current = inside;
  });
  useEffect(() => {
    if (!active) return;
    const onClick = (event: MouseEvent) => {
      // Only the primary button clicks; some drivers also report a click for the secondary one.
      if (event.button !== 0) return;
      const target = event.target;
      if (target instanceof Element && target.closest('[data-docs-menu]')) return;
      if (target instanceof Node && insideNow.current.some((element) => element.current?.contains(target))) return;
      onOutside();
    };
    const timer = setTimeout(() => {
      document.addEventListener('click', onClick);
    }, 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('click', onClick);
    };
  }, [active, onOutside]);
}
