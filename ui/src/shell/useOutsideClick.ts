import { useEffect } from 'react';

/**
 * Calls `onOutside` for a click outside every element marked with `data-docs-menu` (the menus,
 * and the buttons that open one, which replace the open menu themselves), while `active`. The
 * listener is installed after the opening click has finished, so that click does not close the menu
 * it opened.
 */
export function useOutsideClick(active: boolean, onOutside: () => void): void {
  useEffect(() => {
    if (!active) return;
    const onClick = (event: MouseEvent) => {
      // Only the primary button clicks; some drivers also report a click for the secondary one.
      if (event.button !== 0) return;
      const target = event.target;
      if (target instanceof Element && target.closest('[data-docs-menu]')) return;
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
