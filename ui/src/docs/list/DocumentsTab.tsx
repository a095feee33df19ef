import { ChevronDown, ChevronRight, MoreHorizontal, Star } from 'lucide-react';
import type { MouseEvent } from 'react';
import { useTranslate } from '../../shell/i18n';
import { NOTE_CATEGORIES, type Note, type NoteCategory } from '../../project';
import { FAVORITES_GROUP, type DocumentGroup } from './documentList';
import { CategoryIcon } from './icons';
import { RenameField } from './RenameField';

interface DocumentsTabProps {
  groups: DocumentGroup[];
  hasDocuments: boolean;
  collapsedGroups: ReadonlySet<string>;
  onToggleGroup(id: string): void;
  openId: string | null;
  selected: ReadonlySet<string>;
  renamingId: string | null;
  onRowClick(note: Note, event: MouseEvent): void;
  onRowDoubleClick(note: Note): void;
  onRowMenu(note: Note, event: MouseEvent): void;
  onRename(note: Note, title: string): void;
  onRenameEnd(): void;
  addForm: { shown: boolean; title: string; category: string };
  onAddFormChange(change: { title?: string; category?: string }): void;
  onAddSubmit(): void;
  onAddCancel(): void;
}

export function DocumentsTab(props: DocumentsTabProps) {
  const t = useTranslate();
  const { addForm } = props;
  // A favourite is listed twice; its rename field is shown at its first place only.
  const renamingGroup = props.groups.find((group) => group.notes.some((note) => note.id === props.renamingId))?.id;
  return (
    <div className="docs-list" data-testid="docs-document-list">
      {addForm.shown && (
        <form
          className="docs-add-form"
          data-testid="docs-add-form"
          onSubmit={(event) => {
            event.preventDefault();
            props.onAddSubmit();
          }}
        >
          <input
            autoFocus
            placeholder={t('common.title')}
            value={addForm.title}
            onChange={(event) => props.onAddFormChange({ title: event.target.value })}
            onKeyDown={(event) => event.key === 'Escape' && props.onAddCancel()}
          />
          <select value={addForm.category} onChange={(event) => props.onAddFormChange({ category: event.target.value })}>
            {NOTE_CATEGORIES.map((category) => (
              <option key={category} value={category}>
                {t(`categories.${category}`)}
              </option>
            ))}
          </select>
          <div className="docs-add-actions">
            <button type="submit" className="docs-button primary">
              {t('common.create')}
            </button>
            <button type="button" className="docs-button" onClick={props.onAddCancel}>
              {t('common.cancel')}
            </button>
          </div>
        </form>
      )}
      {!props.hasDocuments && !addForm.shown && <div className="docs-list-empty">{t('notes.noDocuments')}</div>}
      {props.groups.map((group) => {
        const collapsed = props.collapsedGroups.has(group.id);
        const label = group.id === FAVORITES_GROUP ? t('notes.favorites') : t(`categories.${group.id as NoteCategory}`);
        return (
          <div className="docs-group" key={group.id} data-group={group.id}>
            <button type="button" className="docs-group-header" onClick={() => props.onToggleGroup(group.id)}>
              {collapsed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
              <CategoryIcon id={group.id} />
              <span className="docs-group-label">{label}</span>
              <span className="docs-count">{group.notes.length}</span>
            </button>
            {!collapsed &&
              group.notes.map((note) => (
                <div
                  key={note.id}
                  role="option"
                  aria-selected={props.selected.has(note.id)}
                  className={[
                    'docs-row',
                    note.id === props.openId ? 'open' : '',
                    props.selected.has(note.id) ? 'selected' : '',
                    note.parentId ? 'child' : '',
                  ].join(' ')}
                  data-testid="docs-row"
                  data-id={note.id}
                  onClick={(event) => props.onRowClick(note, event)}
                  onDoubleClick={() => props.onRowDoubleClick(note)}
                  onContextMenu={(event) => props.onRowMenu(note, event)}
                >
                  {props.selected.size > 0 && <input type="checkbox" readOnly tabIndex={-1} checked={props.selected.has(note.id)} />}
                  {note.favorite && <Star size={12} className="docs-star" fill="currentColor" />}
                  {note.color && <span className="docs-dot" style={{ background: note.color }} />}
                  <CategoryIcon id={group.id} />
                  {props.renamingId === note.id && renamingGroup === group.id ? (
                    <RenameField
                      initial={note.title}
                      onSave={(title) => props.onRename(note, title)}
                      onEnd={props.onRenameEnd}
                      testId="docs-rename"
                    />
                  ) : (
                    <span className="docs-row-title">{note.title}</span>
                  )}
                  <button
                    type="button"
                    className="docs-row-menu"
                    data-docs-menu
                    title={t('common.edit')}
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onRowMenu(note, event);
                    }}
                  >
                    <MoreHorizontal size={14} />
                  </button>
                </div>
              ))}
          </div>
        );
      })}
    </div>
  );
}
