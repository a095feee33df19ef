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

  return (
    <div className="terminal-context-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
      <button type="button" role="menuitem" onClick={onRename}>
        {t('common.rename')}
      </button>
      <button type="button" role="menuitem" onClick={onMoveToNewWindow}>
        {t('terminal.moveToWindow')}
      </button>
      {menu.windows.map(([label, title]) => (
        <button type="button" role="menuitem" key={label} data-window-label={label} onClick={() => onSendToWindow(label)}>
          {`→ ${title}`}
        </button>
      ))}
      <button type="button" role="menuitem" onClick={onCloseTab}>
        {t('terminal.close')}
      </button>
    </div>
  );
}
