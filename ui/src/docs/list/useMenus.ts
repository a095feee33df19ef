// The Docs view's menus: an entry's context menu (or its colour menu), the sort menu and the add menu
// of the collapsed list. One is open at a time as far as the user opens them; a click outside closes all.
import { useCallback, useState, type MouseEvent } from 'react';
import { useOutsideClick } from '../../shell/useOutsideClick';
import type { MenuTarget } from './ContextMenu';

export type EntryMenu = { kind: 'context' | 'color'; target: MenuTarget } | null;

export function useMenus() {
  const [entryMenu, setEntryMenu] = useState<EntryMenu>(null);
  const [sortOpen, setSortOpen] = useState(false);
  const [addOpen, setAddOpen] = useState(false);

  const closeAll = useCallback(() => {
    setEntryMenu(null);
    setSortOpen(false);
    setAddOpen(false);
  }, []);
  useOutsideClick(entryMenu !== null || sortOpen || addOpen, closeAll);

  return {
    entryMenu,
    sortOpen,
    addOpen,
    closeAll,
    /** The context menu of a listed entry, at the pointer. */
    openEntryMenu: (kind: MenuTarget['kind'], id: string, event: MouseEvent) => {
      event.preventDefault();
      setSortOpen(false);
      setAddOpen(false);
      setEntryMenu({ kind: 'context', target: { kind, id, x: event.clientX, y: event.clientY } });
    },
    openColors: (target: MenuTarget) => setEntryMenu({ kind: 'color', target }),
    closeEntryMenu: () => setEntryMenu(null),
    toggleSort: () => {
      setEntryMenu(null);
      setSortOpen((open) => !open);
    },
    closeSort: () => setSortOpen(false),
    toggleAdd: () => setAddOpen((open) => !open),
    closeAdd: () => setAddOpen(false),
  };
}

export type Menus = ReturnType<typeof useMenus>;
