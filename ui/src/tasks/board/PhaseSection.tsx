import { ChevronDown, ChevronRight, MoreHorizontal, Plus, Trash2, X } from 'lucide-react';
import { useCallback, useRef, type MouseEvent, type ReactNode } from 'react';
import { useOutsideClick } from '../../shell/useOutsideClick';
import type { Item, Phase } from '../../project/types';
import { itemsOfPhase, moved, phaseProgress, PRIORITIES, priorityColor, topLevelRows, type PhaseView } from './boardLogic';
import { useBoard } from './boardContext';
import { ItemDetail, SubtaskList } from './ItemDetail';
import { ItemRow, PrioritySelect, TypeSelect } from './ItemRow';
import { SortableList, useSortableRow } from './Sortable';

function BulkMenu({ phase }: { phase: Phase }) {
  const { t, props, setBulkMenu } = useBoard();
  const items = itemsOfPhase(props.items, phase.id);
  const choose = (action: () => void) => {
    action();
    setBulkMenu(null);
  };
  return (
    <div className="board-menu" role="menu" data-testid="bulk-menu">
      <button
        type="button"
        role="menuitem"
        onClick={() => choose(() => items.forEach((item) => item.status !== 'done' && props.onSetItemStatus(item.id, 'done')))}
      >
        {t('roadmap.markAllDone')}
      </button>
      <button
        type="button"
        role="menuitem"
        onClick={() => choose(() => items.forEach((item) => item.status !== 'open' && props.onSetItemStatus(item.id, 'open')))}
      >
        {t('roadmap.markAllUndone')}
      </button>
      <div className="board-menu-label">{t('roadmap.setAllPriority')}</div>
      {PRIORITIES.map((priority) => (
        <button
          key={priority}
          type="button"
          role="menuitem"
          onClick={() => choose(() => items.forEach((item) => props.onUpdateItem(item.id, { priority })))}
        >
          <span className="board-dot" style={{ background: priorityColor(priority) }} />
          {t(`roadmap.${priority}`)}
        </button>
      ))}
    </div>
  );
}

function PhaseHeader({ view, handle }: { view: PhaseView; handle: ReactNode }) {
  const board = useBoard();
  const { t, props, renaming, setRenaming, bulkMenu, setBulkMenu } = board;
  const { phase, expanded } = view;
  const progress = phaseProgress(props.items, phase.id);
  // The anchor holds the menu and its button, which toggles the menu itself. Another phase's button
  // opens its own menu in the same click, which this one's closing leaves alone.
  const menuAnchor = useRef<HTMLSpanElement>(null);
  const closeMenu = useCallback(() => setBulkMenu((open) => (open === phase.id ? null : open)), [setBulkMenu, phase.id]);
  useOutsideClick(bulkMenu === phase.id, closeMenu, [menuAnchor]);
  const onClick = (event: MouseEvent) => {
    // Only clicks on the header itself toggle, not those on its controls.
    if ((event.target as Element).closest('button, input, select, textarea, [role=menu]')) return;
    board.togglePhase(phase.id);
  };
  return (
    <div className="board-phase-header" onClick={onClick} data-testid="phase-header">
      {handle}
      <button
        type="button"
        className="board-icon"
        aria-expanded={expanded}
        aria-label={phase.name}
        onClick={() => board.togglePhase(phase.id)}
        data-testid="phase-toggle"
      >
        {expanded ? <ChevronDown size={15} /> : <ChevronRight size={15} />}
      </button>
      {renaming?.id === phase.id ? (
        <input
          className="board-input"
          autoFocus
          value={renaming.text}
          onChange={(event) => setRenaming({ id: phase.id, text: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              props.onUpdatePhase(phase.id, renaming.text);
              setRenaming(null);
            }
            if (event.key === 'Escape') setRenaming(null);
          }}
          onBlur={() => setRenaming(null)}
          data-testid="phase-rename"
        />
      ) : (
        <span className="board-phase-name" onDoubleClick={() => setRenaming({ id: phase.id, text: phase.name })} data-testid="phase-name">
          {phase.name}
        </span>
      )}
      <span className="board-count" data-testid="phase-count">
        {progress.done}/{progress.total}
      </span>
      <span className="board-progress" aria-hidden="true">
        <span style={{ width: `${progress.percent}%` }} />
      </span>
      <span className="board-menu-anchor" ref={menuAnchor}>
        <button
          type="button"
          className="board-icon quiet"
          title={t('roadmap.bulkActions')}
          onClick={() => setBulkMenu(bulkMenu === phase.id ? null : phase.id)}
          data-testid="bulk-actions"
        >
          <MoreHorizontal size={15} />
        </button>
        {bulkMenu === phase.id && <BulkMenu phase={phase} />}
      </span>
      <button
        type="button"
        className="board-icon quiet"
        title={t('roadmap.deletePhase')}
        onClick={() => board.requestDeletePhase(phase)}
        data-testid="phase-delete"
      >
        <Trash2 size={14} />
      </button>
    </div>
  );
}

function TopLevelRow({ item, view, draggable }: { item: Item; view: PhaseView; draggable: boolean }) {
  const { t, expandedItems, showSubtasks, props } = useBoard();
  const row = useSortableRow(item.id, draggable, t('roadmap.sort'));
  const expanded = expandedItems.has(item.id) || view.openedBySearch.has(item.id);
  const hasSubtasks = props.items.some((other) => other.parentId === item.id);
  return (
    <div ref={row.setNodeRef} style={row.style} className="board-row-group">
      <ItemRow item={item} topLevel expanded={expanded} handle={row.handle} />
      {expanded ? <ItemDetail item={item} /> : showSubtasks && hasSubtasks && <SubtaskList parent={item} />}
    </div>
  );
}

function AddItem({ phase }: { phase: Phase }) {
  const { t, props, addItemForm, setAddItemForm, newType, setNewType, newPriority, setNewPriority } = useBoard();
  if (addItemForm?.phaseId !== phase.id) {
    return (
      <button
        type="button"
        className="board-link-button"
        onClick={() => setAddItemForm({ phaseId: phase.id, title: '' })}
        data-testid="add-item"
      >
        <Plus size={13} /> {t('roadmap.addItem')}
      </button>
    );
  }
  const add = () => {
    if (!addItemForm.title.trim()) return;
    props.onAddItem({
      title: addItemForm.title,
      description: '',
      type: newType,
      priority: newPriority,
      tags: [],
      phase: phase.id,
      status: 'open',
    });
    setAddItemForm({ phaseId: phase.id, title: '' });
  };
  return (
    <div className="board-form" data-testid="add-item-form">
      <input
        className="board-input grow"
        autoFocus
        placeholder={t('common.title')}
        value={addItemForm.title}
        onChange={(event) => setAddItemForm({ phaseId: phase.id, title: event.target.value })}
        onKeyDown={(event) => {
          if (event.key === 'Enter') add();
          if (event.key === 'Escape') setAddItemForm(null);
        }}
        data-testid="add-item-title"
      />
      <TypeSelect value={newType} onChange={setNewType} />
      <PrioritySelect value={newPriority} onChange={setNewPriority} />
      <button type="button" className="board-icon" onClick={add} title={t('roadmap.addItem')} data-testid="add-item-submit">
        <Plus size={14} />
      </button>
      <button type="button" className="board-icon" onClick={() => setAddItemForm(null)} title={t('common.cancel')}>
        <X size={14} />
      </button>
    </div>
  );
}

export function PhaseSection({ view }: { view: PhaseView }) {
  const { t, props, sortMode } = useBoard();
  const { phase } = view;
  const section = useSortableRow(phase.id, true, t('roadmap.sort'));
  const rowIds = view.rows.map((row) => row.id);
  const onMove = (dragged: string, target: string | null) => {
    // All top-level rows of the phase take part, also those a search hides.
    const next = moved(
      topLevelRows(props.items, phase.id).map((row) => row.id),
      dragged,
      target,
    );
    if (next) props.onReorderItems(next);
  };
  return (
    <section ref={section.setNodeRef} style={section.style} className="board-phase" data-testid="phase" data-phase-id={phase.id}>
      <PhaseHeader view={view} handle={section.handle} />
      {view.expanded && (
        <div className="board-phase-body">
          <SortableList ids={rowIds} onMove={onMove}>
            {view.rows.map((item) => (
              <TopLevelRow key={item.id} item={item} view={view} draggable={sortMode === 'manual'} />
            ))}
          </SortableList>
          <AddItem phase={phase} />
        </div>
      )}
    </section>
  );
}
