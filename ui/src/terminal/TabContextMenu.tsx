import { useEffect } from 'react';
import { useTranslate } from '../shell/i18n';

export interface ContextMenuState {
  x: number;
  y: number;
  tabId: string;
  /** [label, title] of every other window. */
  windows: [string, string][];
}

interface TabContextMenuProps {
  menu: ContextMenuState;
  onRename(): void;
  onMoveToNewWindow(): void;
  onSendToWindow(label: string): void;
  onCloseTab(): void;
  onDismiss(): void;
}

export function TabContextMenu({ menu, onRename, onMoveToNewWindow, onSendToWindow, onCloseTab, onDismiss }: TabContextMenuProps) {
  const t = useTranslate();

  useEffect(() => {
    // Any click in the window closes the menu, including the click on one of its entries.
    window.addEventListener('click', onDismiss);
    return () => window.removeEventListener('click', onDismiss);
  }, [onDismiss]);
  // An entry also closes the menu itself: a click that comes before the listener above is in place
  // (the menu has just opened) would otherwise leave it open over a tab that may be gone.
  const choose = (run: () => void) => () => {
    onDismiss();
    run();
  };

  return (
    <div className="terminal-context-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
      <button type="button" role="menuitem" onClick={choose(onRename)}>
        {t('common.rename')}
      </button>
      <button type="button" role="menuitem" onClick={choose(onMoveToNewWindow)}>
        {t('terminal.moveToWindow')}
      </button>
      {menu.windows.map(([label, title]) => (
        <button type="button" role="menuitem" key={label} data-window-label={label} onClick={choose(() => onSendToWindow(label))}>
          {`→ ${title}`}
        </button>
      ))}
      <button type="button" role="menuitem" onClick={choose(onCloseTab)}>
        {t('terminal.close')}
      </button>
    </div>
  );
}
