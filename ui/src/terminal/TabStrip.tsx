import { useRef, useState, type ReactNode } from 'react';
import { ArrowLeftRight, Columns2, FileText, ListTodo, Plus, Rows2, Square, SquareTerminal, X } from 'lucide-react';
import { useTranslate } from '../shell/i18n';
import { shortcutKeys } from '../shell/keys';
import { TabActivityMark } from './activity/ActivityMark';
import { useActivityFeed } from './activity/activityHooks';
import { elementAt, followDrag, isOutsideWindow } from './pointerDrag';
import { positionBadges, reorderIndex, type SplitDirection, type WorkspaceState } from './workspaceModel';

export interface Renaming {
  id: string;
  text: string;
}

interface TabStripProps {
  state: WorkspaceState;
  renaming: Renaming | null;
  tabList: ReactNode;
  onSelect(id: string): void;
  onClose(id: string): void;
  onRenameStart(id: string): void;
  onRenameChange(text: string): void;
  onRenameEnd(keep: boolean): void;
  onContextMenu(id: string, x: number, y: number): void;
  onMove(from: number, to: number): void;
  onDropOutside(id: string): void;
  onAdd(): void;
  onSplit(direction: SplitDirection): void;
  onCloseSplit(): void;
  onSwap(): void;
}

/** How far the pointer must move before a press on a tab becomes a drag. */
const DRAG_THRESHOLD = 5;

interface DropTarget {
  index: number;
  side: 'before' | 'after';
}

/** Marking of a tab: "active", "in-split" or none. */
function marking(state: WorkspaceState, id: string): string {
  const { split, activeTabId, focusedPane } = state;
  if (!split || split.secondPaneType !== 'terminal') return id === activeTabId ? 'active' : '';
  if (id === activeTabId) return focusedPane === 0 ? 'active' : 'in-split';
  if (id === split.secondTabId) return focusedPane === 1 ? 'active' : 'in-split';
  return '';
}

export function TabStrip(props: TabStripProps) {
  const t = useTranslate();
  const { state, renaming } = props;
  const { split } = state;
  const row = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState<number | null>(null);
  const [target, setTarget] = useState<DropTarget | null>(null);
  const justDragged = useRef(false);
  const badges = split ? positionBadges(split) : null;
  useActivityFeed(state);

  const tabElements = () => [...(row.current?.querySelectorAll<HTMLElement>('[data-tab-index]') ?? [])];

  const targetAt = (x: number, y: number): DropTarget | null => {
    const element = elementAt(tabElements(), x, y);
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return { index: Number(element.dataset.tabIndex), side: x < box.left + box.width / 2 ? 'before' : 'after' };
  };

  const startDrag = (event: React.MouseEvent, index: number, id: string) => {
    if (renaming?.id === id) return;
    followDrag(event, {
      starts: (dx, dy) => Math.abs(dx) >= DRAG_THRESHOLD || Math.abs(dy) >= DRAG_THRESHOLD,
      onStart: () => setDragging(index),
      onMove: (x, y) => setTarget(targetAt(x, y)),
      onEnd: (x, y, dragged) => {
        setDragging(null);
        setTarget(null);
        if (!dragged) return;
        justDragged.current = true;
        setTimeout(() => (justDragged.current = false), 0);
        const drop = targetAt(x, y);
        if (drop) {
          if (drop.index === index) return;
          const to = reorderIndex(index, drop.index, drop.side);
          if (to !== index) props.onMove(index, to);
        } else if (isOutsideWindow(x, y)) {
          props.onDropOutside(id);
        }
      },
    });
  };

  return (
    <div className="terminal-tabstrip">
      {props.tabList}
      <button type="button" className="terminal-tool" title={t('terminal.newTab', { keys: shortcutKeys('newTab') })} onClick={props.onAdd}>
        <Plus size={14} />
      </button>
      <div className="terminal-tabs" ref={row}>
        {state.tabs.map((tab, index) => {
          const badge = badges && (tab.id === state.activeTabId ? badges[0] : tab.id === split?.secondTabId ? badges[1] : null);
          const classes = ['terminal-tab', marking(state, tab.id)];
          if (dragging === index) classes.push('dragging');
          if (target && target.index === index && dragging !== index) classes.push(`drop-${target.side}`);
          return (
            <div
              key={tab.id}
              className={classes.filter(Boolean).join(' ')}
              data-tab-index={index}
              data-tab-id={tab.id}
              onMouseDown={(event) => startDrag(event, index, tab.id)}
              onClick={() => {
                if (!justDragged.current) props.onSelect(tab.id);
              }}
              onDoubleClick={() => props.onRenameStart(tab.id)}
              onContextMenu={(event) => {
                event.preventDefault();
                props.onContextMenu(tab.id, event.clientX, event.clientY);
              }}
            >
              <SquareTerminal size={13} className="terminal-tab-icon" />
              <TabActivityMark id={tab.id} />
              {renaming?.id === tab.id ? (
                <input
                  className="terminal-tab-rename"
                  value={renaming.text}
                  autoFocus
                  onFocus={(event) => event.currentTarget.select()}
                  onChange={(event) => props.onRenameChange(event.currentTarget.value)}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter') props.onRenameEnd(true);
                    else if (event.key === 'Escape') props.onRenameEnd(false);
                  }}
                  onBlur={() => props.onRenameEnd(true)}
                  onClick={(event) => event.stopPropagation()}
                  onDoubleClick={(event) => event.stopPropagation()}
                />
              ) : (
                <span className="terminal-tab-name">{tab.name}</span>
              )}
              {badge && <span className="terminal-tab-badge">{badge}</span>}
              <button
                type="button"
                className="terminal-tab-close"
                title={t('terminal.close')}
                onMouseDown={(event) => event.stopPropagation()}
                onClick={(event) => {
                  event.stopPropagation();
                  props.onClose(tab.id);
                }}
              >
                <X size={12} />
              </button>
            </div>
          );
        })}
        {split && split.secondPaneType !== 'terminal' && (
          <div className="terminal-tab active split-view-tab" data-split-view={split.secondPaneType}>
            {split.secondPaneType === 'tasks' ? <ListTodo size={13} /> : <FileText size={13} />}
            <span className="terminal-tab-name">{split.secondPaneType === 'tasks' ? t('sidebar.roadmap') : t('sidebar.knowledge')}</span>
            <span className="terminal-tab-badge">{badges![1]}</span>
            <button type="button" className="terminal-tab-close" title={t('terminal.close')} onClick={props.onCloseSplit}>
              <X size={12} />
            </button>
          </div>
        )}
      </div>
      <div className="terminal-tools">
        {split && (
          <button type="button" className="terminal-tool" title={t('terminal.swapPanes')} onClick={props.onSwap}>
            <ArrowLeftRight size={14} />
          </button>
        )}
        <button
          type="button"
          className={`terminal-tool${split ? '' : ' highlighted'}`}
          title={t('terminal.singleView')}
          onClick={props.onCloseSplit}
        >
          <Square size={14} />
        </button>
        <button
          type="button"
          className={`terminal-tool${split?.direction === 'vertical' ? ' highlighted' : ''}`}
          title={t('terminal.splitVertical', { keys: shortcutKeys('splitVertical') })}
          onClick={() => props.onSplit('vertical')}
        >
          <Columns2 size={14} />
        </button>
        <button
          type="button"
          className={`terminal-tool${split?.direction === 'horizontal' ? ' highlighted' : ''}`}
          title={t('terminal.splitHorizontal', { keys: shortcutKeys('splitHorizontal') })}
          onClick={() => props.onSplit('horizontal')}
        >
          <Rows2 size={14} />
        </button>
      </div>
    </div>
  );
}
