import { Check, ChevronDown, ChevronRight, Circle, CircleCheck, CircleDot, Pencil, Trash2, X } from 'lucide-react';
import type { ReactNode } from 'react';
import type { TranslationKey } from '../../shell/i18n';
import type { Item } from '../../project/types';
import { DONE_COLOR, ITEM_TYPES, nextStatus, PRIORITIES, priorityColor, subtasksOf } from './boardLogic';
import { useBoard } from './boardContext';

export function StatusIcon({ status }: { status: string }) {
  if (status === 'done') return <CircleCheck size={16} color={DONE_COLOR} />;
  if (status === 'in_progress') return <CircleDot size={16} color="var(--accent)" />;
  return <Circle size={16} color="var(--text-muted)" />;
}

interface ItemRowProps {
  item: Item;
  /** Top-level rows have an expand button; subtask rows do not. */
  topLevel: boolean;
  expanded?: boolean;
  handle?: ReactNode;
}

const STATUS_LABELS: Record<string, 'roadmap.statusOpen' | 'roadmap.statusInProgress' | 'roadmap.statusDone'> = {
  open: 'roadmap.statusOpen',
  in_progress: 'roadmap.statusInProgress',
  done: 'roadmap.statusDone',
};

export function ItemRow({ item, topLevel, expanded = false, handle }: ItemRowProps) {
  const board = useBoard();
  const { t, props, editing } = board;
  const statusLabel = (status: string) => {
    const key = STATUS_LABELS[status];
    return key ? t(key) : status;
  };
  if (editing?.id === item.id) return <ItemEditor />;
  const subtasks = subtasksOf(props.items, item.id);
  const color = priorityColor(item.priority);
  const done = item.status === 'done';
  const startEdit = () => board.setEditing({ id: item.id, title: item.title, type: item.type, priority: item.priority });
  return (
    <div className={`board-row${topLevel ? '' : ' subtask'}`} data-testid="item-row" data-item-id={item.id} data-status={item.status}>
      {handle}
      {topLevel && (
        <button
          type="button"
          className="board-icon"
          onClick={() => board.toggleItemExpanded(item.id)}
          aria-expanded={expanded}
          aria-label={item.title}
          data-testid="item-expand"
        >
          {expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        </button>
      )}
      <button
        type="button"
        className="board-icon"
        title={`${statusLabel(item.status)} → ${statusLabel(nextStatus(item.status))}`}
        onClick={() => props.onToggleItem(item.id)}
        data-testid="item-status"
      >
        <StatusIcon status={item.status} />
      </button>
      <span className={`board-title${done ? ' done' : ''}`} onDoubleClick={startEdit} data-testid="item-title">
        {item.title}
      </span>
      <span className="board-type" style={{ color }}>
        {t(`roadmap.${item.type}` as TranslationKey)}
      </span>
      <span className="board-priority" style={{ color, background: `${color}22` }} data-testid="item-priority">
        {(PRIORITIES as readonly string[]).includes(item.priority) ? t(`roadmap.${item.priority}` as TranslationKey) : item.priority}
      </span>
      {subtasks.length > 0 && (
        <span className="board-count">
          {subtasks.filter((sub) => sub.status === 'done').length}/{subtasks.length}
        </span>
      )}
      <button type="button" className="board-icon quiet" title={t('common.edit')} onClick={startEdit} data-testid="item-edit">
        <Pencil size={13} />
      </button>
      <button
        type="button"
        className="board-icon quiet"
        title={t('common.delete')}
        onClick={() => props.onDeleteItem(item.id)}
        data-testid="item-delete"
      >
        <Trash2 size={13} />
      </button>
    </div>
  );
}

export function TypeSelect({ value, onChange }: { value: string; onChange(value: string): void }) {
  const { t } = useBoard();
  return (
    <select className="board-select" value={value} onChange={(event) => onChange(event.target.value)} aria-label={t('roadmap.type')}>
      {ITEM_TYPES.map((type) => (
        <option key={type} value={type}>
          {t(`roadmap.${type}`)}
        </option>
      ))}
    </select>
  );
}

export function PrioritySelect({ value, onChange }: { value: string; onChange(value: string): void }) {
  const { t } = useBoard();
  return (
    <select className="board-select" value={value} onChange={(event) => onChange(event.target.value)} aria-label={t('roadmap.priority')}>
      {PRIORITIES.map((priority) => (
        <option key={priority} value={priority}>
          {t(`roadmap.${priority}`)}
        </option>
      ))}
    </select>
  );
}

/** The inline editor of one item's title, type and priority. */
function ItemEditor() {
  const { t, props, editing, setEditing } = useBoard();
  if (!editing) return null;
  const save = () => {
    props.onUpdateItem(editing.id, { title: editing.title, type: editing.type, priority: editing.priority });
    setEditing(null);
  };
  return (
    <div className="board-row editing" data-testid="item-editor">
      <input
        className="board-input grow"
        autoFocus
        value={editing.title}
        onChange={(event) => setEditing({ ...editing, title: event.target.value })}
        onKeyDown={(event) => {
          if (event.key === 'Enter') save();
          if (event.key === 'Escape') setEditing(null);
        }}
        data-testid="item-edit-title"
      />
      <TypeSelect value={editing.type} onChange={(type) => setEditing({ ...editing, type })} />
      <PrioritySelect value={editing.priority} onChange={(priority) => setEditing({ ...editing, priority })} />
      <button type="button" className="board-icon" title={t('common.save')} onClick={save} data-testid="item-edit-save">
        <Check size={14} />
      </button>
      <button type="button" className="board-icon" title={t('common.cancel')} onClick={() => setEditing(null)}>
        <X size={14} />
      </button>
    </div>
  );
}
