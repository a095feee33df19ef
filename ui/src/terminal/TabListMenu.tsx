import { useCallback, useRef, useState } from 'react';
import { GripVertical, List, RotateCcw, SquareTerminal } from 'lucide-react';
import { useTranslate } from '../shell/i18n';
import { shortcutKeys } from '../shell/keys';
import { useOutsideClick } from '../shell/useOutsideClick';
import { TabActivityMark } from './activity/ActivityMark';
import { elementAt, followDrag } from './pointerDrag';
import type { Tab } from './workspaceModel';

interface TabListMenuProps {
  tabs: readonly Tab[];
  activeTabId: string;
  onSelect(id: string): void;
  /** Moves the tab `draggedId` to the index the tab `targetId` has now. */
  onReorder(draggedId: string, targetId: string): void;
  /** Brings the most recently closed tab back; absent while there is none. */
  onReopenClosed?(): void;
}

/** How far a grip must move vertically before it drags. */
const GRIP_THRESHOLD = 3;
/** How long after a drag's release a click is still taken as part of the drag. */
const CLICK_AFTER_DRAG_MS = 50;

/** The tab list toggle with its searchable menu. */
export function TabListMenu({ tabs, activeTabId, onSelect, onReorder, onReopenClosed }: TabListMenuProps) {
  const t = useTranslate();
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState('');
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [targetId, setTargetId] = useState<string | null>(null);
  const menu = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  const dragEnded = useRef(false);

  const close = useCallback(() => {
    setOpen(false);
    setFilter('');
  }, []);
  useOutsideClick(open, close, [menu, toggle]);

  const needle = filter.toLowerCase();
  const shown = tabs.filter((tab) => tab.name.toLowerCase().includes(needle));

  const entryAt = (x: number, y: number) =>
    elementAt(menu.current?.querySelectorAll<HTMLElement>('[data-entry-id]') ?? [], x, y)?.dataset.entryId;

  const startGripDrag = (event: React.MouseEvent, id: string) => {
    event.stopPropagation();
    followDrag(event, {
      starts: (_dx, dy) => Math.abs(dy) >= GRIP_THRESHOLD,
      onStart: () => setDraggedId(id),
      onMove: (x, y) => setTargetId(entryAt(x, y) ?? null),
      onEnd: (x, y, dragged) => {
        setDraggedId(null);
        setTargetId(null);
        if (!dragged) return;
        dragEnded.current = true;
        setTimeout(() => (dragEnded.current = false), CLICK_AFTER_DRAG_MS);
        const target = entryAt(x, y);
        if (target && target !== id) onReorder(id, target);
      },
    });
  };

  return (
    <div className="terminal-tablist">
      <button type="button" ref={toggle} className="terminal-tool" onClick={() => (open ? close() : setOpen(true))}>
        <List size={14} />
      </button>
      {open && (
        <div className="terminal-tablist-menu" ref={menu} style={{ width: 260 }}>
          <input
            className="terminal-tablist-search"
            placeholder={t('terminal.searchTabs')}
            value={filter}
            autoFocus
            onChange={(event) => setFilter(event.currentTarget.value)}
          />
          <div className="terminal-tablist-entries">
            {shown.map((tab) => (
              <div
                key={tab.id}
                className={[
                  'terminal-tablist-entry',
                  tab.id === draggedId ? 'dragging' : '',
                  tab.id === targetId && tab.id !== draggedId ? 'drop-target' : '',
                ]
                  .filter(Boolean)
                  .join(' ')}
                data-entry-id={tab.id}
                onClick={() => {
                  if (dragEnded.current) return;
                  onSelect(tab.id);
                  close();
                }}
              >
                <span className="terminal-tablist-grip" onMouseDown={(event) => startGripDrag(event, tab.id)}>
                  <GripVertical size={12} />
                </span>
                <SquareTerminal size={13} />
                <TabActivityMark id={tab.id} />
                <span className="terminal-tablist-name">{tab.name}</span>
                {tab.id === activeTabId && <span className="terminal-tablist-check">✓</span>}
              </div>
            ))}
          </div>
          {onReopenClosed && (
            <button
              type="button"
              className="terminal-tablist-entry terminal-tablist-reopen"
              data-testid="reopen-closed-tab"
              onClick={() => {
                onReopenClosed();
                close();
              }}
            >
              <RotateCcw size={13} />
              <span className="terminal-tablist-name">{t('terminal.reopenClosedTab', { keys: shortcutKeys('reopenTab') })}</span>
            </button>
          )}
        </div>
      )}
    </div>
  );
}
