import { FileText, Link2, Plus, Send, X } from 'lucide-react';
import { useState } from 'react';
import { notSentText } from '../../agents/notices';
import type { Item } from '../../project/types';
import { moved, subtasksOf } from './boardLogic';
import { useBoard } from './boardContext';
import { ItemRow } from './ItemRow';
import { SortableList, useSortableRow } from './Sortable';

function SubtaskRow({ item, draggable }: { item: Item; draggable: boolean }) {
  const { t } = useBoard();
  const row = useSortableRow(item.id, draggable, t('roadmap.sort'));
  return (
    <div ref={row.setNodeRef} style={row.style}>
      <ItemRow item={item} topLevel={false} handle={row.handle} />
    </div>
  );
}

/** Subtasks of a row whose detail area is closed: listed beneath it, not draggable. */
export function SubtaskList({ parent }: { parent: Item }) {
  const { props } = useBoard();
  return (
    <div className="board-subtasks">
      {subtasksOf(props.items, parent.id).map((sub) => (
        <ItemRow key={sub.id} item={sub} topLevel={false} />
      ))}
    </div>
  );
}

function AddSubtask({ parent }: { parent: Item }) {
  const { t, props, subtaskForm, setSubtaskForm } = useBoard();
  if (subtaskForm?.parentId !== parent.id) {
    return (
      <button
        type="button"
        className="board-link-button"
        onClick={() => setSubtaskForm({ parentId: parent.id, title: '' })}
        data-testid="add-subtask"
      >
        <Plus size={13} /> {t('roadmap.addSubtask')}
      </button>
    );
  }
  const add = () => {
    if (!subtaskForm.title.trim()) return;
    props.onAddItem({
      title: subtaskForm.title,
      description: '',
      type: 'task',
      priority: parent.priority,
      tags: [],
      phase: parent.phase,
      parentId: parent.id,
      status: 'open',
    });
    setSubtaskForm({ parentId: parent.id, title: '' });
  };
  return (
    <div className="board-form">
      <input
        className="board-input grow"
        autoFocus
        placeholder={t('common.title')}
        value={subtaskForm.title}
        onChange={(event) => setSubtaskForm({ parentId: parent.id, title: event.target.value })}
        onKeyDown={(event) => {
          if (event.key === 'Enter') add();
          if (event.key === 'Escape') setSubtaskForm(null);
        }}
        data-testid="subtask-title"
      />
      <button type="button" className="board-icon" onClick={add} title={t('roadmap.addSubtask')}>
        <Plus size={14} />
      </button>
      <button type="button" className="board-icon" onClick={() => setSubtaskForm(null)} title={t('common.cancel')}>
        <X size={14} />
      </button>
    </div>
  );
}

function LinkedDocuments({ item }: { item: Item }) {
  const { t, props, linkPicker, setLinkPicker, openNote } = useBoard();
  const linkedIds = item.linkedNoteIds ?? [];
  const linked = linkedIds.flatMap((id) => props.notes.filter((note) => note.id === id).slice(0, 1));
  const unlinked = props.notes.filter((note) => !linkedIds.includes(note.id));
  return (
    <div className="board-detail-section">
      <div className="board-detail-label">
        <span>{t('roadmap.linkedDocuments')}</span>
        <button
          type="button"
          className="board-link-button"
          onClick={() => setLinkPicker(linkPicker === item.id ? null : item.id)}
          data-testid="link-document"
        >
          <Link2 size={13} /> {t('roadmap.linkDocument')}
        </button>
      </div>
      {linkPicker === item.id && props.notes.length > 0 && (
        <div className="board-picker" data-testid="link-picker">
          {unlinked.map((note) => (
            <button
              key={note.id}
              type="button"
              className="board-picker-choice"
              onClick={() => {
                props.onLinkItemToNote?.(item.id, note.id);
                setLinkPicker(null);
              }}
            >
              {note.title}
            </button>
          ))}
        </div>
      )}
      {linked.length === 0 ? (
        <span className="board-muted">{t('roadmap.noLinkedDocs')}</span>
      ) : (
        <div className="board-chips">
          {linked.map((note) => (
            <span key={note.id} className="board-chip" data-testid="linked-note">
              <button type="button" className="board-chip-open" onClick={() => openNote(note)}>
                <FileText size={12} /> {note.title}
              </button>
              <button
                type="button"
                className="board-chip-remove"
                onClick={() => props.onUnlinkItemFromNote(item.id, note.id)}
                aria-label={t('common.delete')}
              >
                <X size={11} />
              </button>
            </span>
          ))}
        </div>
      )}
    </div>
  );
}

/** The open detail area of a top-level row. */
/** The delegate button, and beside it why nothing was sent when that is so. */
function DelegateButton({ item }: { item: Item }) {
  const { t, props } = useBoard();
  const [notice, setNotice] = useState<string | null>(null);
  const delegate = async () => {
    setNotice(null);
    setNotice(notSentText(await props.onDelegateToTerminal?.(item), t));
  };
  return (
    <div className="board-detail-section">
      <button type="button" className="button board-delegate" onClick={() => void delegate()} data-testid="delegate-item">
        <Send size={13} /> {t(props.codeAgent === 'aider' ? 'roadmap.delegateToAider' : 'roadmap.delegateToClaudeCode')}
      </button>
      {notice && (
        <p className="board-delegate-notice" role="status" data-testid="delegate-notice">
          {notice}
        </p>
      )}
    </div>
  );
}

export function ItemDetail({ item }: { item: Item }) {
  const board = useBoard();
  const { t, props, describing, setDescribing, showSubtasks, sortMode } = board;
  const subtasks = subtasksOf(props.items, item.id);
  const subtaskIds = subtasks.map((sub) => sub.id);
  return (
    <div className="board-detail" data-testid="item-detail">
      {describing === item.id ? (
        <textarea
          className="board-textarea"
          rows={3}
          autoFocus
          value={item.description ?? ''}
          onChange={(event) => props.onUpdateItem(item.id, { description: event.target.value })}
          onBlur={() => setDescribing(null)}
          onKeyDown={(event) => event.key === 'Escape' && setDescribing(null)}
          data-testid="item-description-field"
        />
      ) : (
        <div
          className={`board-description${item.description ? '' : ' empty'}`}
          role="button"
          tabIndex={0}
          onClick={() => setDescribing(item.id)}
          onKeyDown={(event) => event.key === 'Enter' && setDescribing(item.id)}
          data-testid="item-description"
        >
          {item.description || t('roadmap.descriptionPlaceholder')}
        </div>
      )}
      {showSubtasks && (
        <div className="board-detail-section">
          <SortableList
            ids={subtaskIds}
            onMove={(dragged, target) => {
              const next = moved(subtaskIds, dragged, target);
              if (next) props.onReorderItems(next);
            }}
          >
            {subtasks.map((sub) => (
              <SubtaskRow key={sub.id} item={sub} draggable={sortMode === 'manual'} />
            ))}
          </SortableList>
          <AddSubtask parent={item} />
        </div>
      )}
      {props.onLinkItemToNote && <LinkedDocuments item={item} />}
      {props.onDelegateToTerminal && <DelegateButton item={item} />}
    </div>
  );
}
