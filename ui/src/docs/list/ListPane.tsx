import { ChevronsLeft, Grid2x2, List, Plus, Trash2, Upload, Wand2, X } from 'lucide-react';
import { useState, type MouseEvent } from 'react';
import type { Note } from '../../project';
import { useTranslate } from '../../shell/i18n';
import { usePaneResize } from '../../shell/usePaneResize';
import type { AssetRecord } from '../files/fileList';
import { FilesTab } from '../files/FilesTab';
import { clampWidth, useRememberedChoice } from '../rememberedChoices';
import { CollapsedList } from './CollapsedList';
import { DocumentsTab } from './DocumentsTab';
import { ListToolbar } from './ListToolbar';
import type { ListSelection } from './useListSelection';
import type { Menus } from './useMenus';

/** The entry whose name is being edited in place. */
export type Renaming = { kind: 'note' | 'file'; id: string } | null;

const NO_FORM = { shown: false, title: '', category: 'notes' };

export interface ListPaneProps {
  list: ListSelection;
  menus: Menus;
  notes: Note[];
  files: AssetRecord[];
  projectPath: string | null;
  favorites: Readonly<Record<string, boolean>> | undefined;
  colors: Readonly<Record<string, string>> | undefined;
  openId: string | null;
  previewName: string | null;
  renaming: Renaming;
  onRenaming(renaming: Renaming): void;
  notice: string | null;
  onDismissNotice(): void;
  onDocumentClick(note: Note, event: MouseEvent): void;
  onRenameNote(note: Note, title: string): void;
  onAddNote(title: string, category: string): void;
  onFileClick(file: AssetRecord, event: MouseEvent): void;
  onFileDoubleClick(file: AssetRecord): void;
  onRenameFile(file: AssetRecord, displayName: string): void;
  onImport(): void;
  onDeleteSelected(): void;
  onOpenWizard(): void;
  onListDragStart(): void;
  onListDragEnd(): void;
}

/** The list pane: Documents and Files, with search, sort, the selection's bar and the add form. */
export function ListPane(props: ListPaneProps) {
  const t = useTranslate();
  const { list, menus, projectPath, renaming, onRenaming } = props;
  const [layout, setLayout] = useRememberedChoice('layout');
  const [width, setWidth] = useRememberedChoice('width');
  const startResize = usePaneResize(width, setWidth, (startWidth, travel) => clampWidth(startWidth + travel));
  const [collapsed, setCollapsed] = useState(false);
  const [addForm, setAddForm] = useState(NO_FORM);

  if (collapsed)
    return (
      <CollapsedList
        menus={menus}
        canImport={projectPath !== null}
        onExpand={() => setCollapsed(false)}
        onNewDocument={() => {
          list.switchTab('documents');
          setCollapsed(false);
          setAddForm((form) => ({ ...form, shown: true }));
        }}
        onImport={props.onImport}
      />
    );

  const tabButton = (tab: 'documents' | 'files', label: string, badge?: number) => (
    <button
      type="button"
      role="tab"
      aria-selected={list.tab === tab}
      className={list.tab === tab ? 'active' : undefined}
      onClick={() => list.switchTab(tab)}
    >
      {label}
      {badge !== undefined && badge > 0 && <span className="docs-badge">{badge}</span>}
    </button>
  );

  return (
    <div className="docs-list-pane" style={{ width }} data-testid="docs-list-pane">
      <div className="docs-list-header">
        <h2>{t('notes.title')}</h2>
        <button type="button" className="docs-icon-button" title={t('notes.templateWizard')} onClick={props.onOpenWizard}>
          <Wand2 size={15} />
        </button>
        <button type="button" className="docs-icon-button" title={t('notes.collapseList')} onClick={() => setCollapsed(true)}>
          <ChevronsLeft size={16} />
        </button>
      </div>
      <div className="docs-tabs" role="tablist">
        {tabButton('documents', t('notes.tabDocuments'))}
        {tabButton('files', t('notes.tabFiles'), props.files.length)}
      </div>
      <ListToolbar list={list} menus={menus} />
      <div className="docs-tab-header">
        {list.tab === 'documents' ? (
          <>
            <span className="docs-tab-header-label">{t('notes.tabDocuments')}</span>
            <button
              type="button"
              className="docs-icon-button"
              title={t('notes.newDocument')}
              data-testid="docs-new-document"
              onClick={() => setAddForm((form) => ({ ...form, shown: !form.shown }))}
            >
              <Plus size={15} />
            </button>
          </>
        ) : (
          <>
            <button
              type="button"
              className={`docs-icon-button ${layout === 'list' ? 'active' : ''}`}
              title={t('notes.viewList')}
              onClick={() => setLayout('list')}
            >
              <List size={15} />
            </button>
            <button
              type="button"
              className={`docs-icon-button ${layout === 'grid' ? 'active' : ''}`}
              title={t('notes.viewGrid')}
              onClick={() => setLayout('grid')}
            >
              <Grid2x2 size={15} />
            </button>
            <span className="docs-toolbar-spacer" />
            {projectPath && (
              <button
                type="button"
                className="docs-icon-button"
                title={t('notes.importFile')}
                data-testid="docs-import"
                onClick={props.onImport}
              >
                <Upload size={15} />
              </button>
            )}
          </>
        )}
      </div>
      {list.selected.size > 0 && (
        <div className="docs-bulk-bar" data-testid="docs-bulk-bar">
          <span>{t('notes.selected', { count: list.selected.size })}</span>
          <span className="docs-toolbar-spacer" />
          <button type="button" className="docs-icon-button danger" title={t('notes.deleteSelected')} onClick={props.onDeleteSelected}>
            <Trash2 size={14} />
          </button>
          <button type="button" className="docs-icon-button" title={t('notes.deselectAll')} onClick={list.clearSelection}>
            <X size={14} />
          </button>
        </div>
      )}
      {list.tab === 'documents' ? (
        <DocumentsTab
          groups={list.groups}
          hasDocuments={props.notes.length > 0}
          collapsedGroups={list.collapsedGroups}
          onToggleGroup={list.toggleGroup}
          openId={props.openId}
          selected={list.selected}
          renamingId={renaming?.kind === 'note' ? renaming.id : null}
          onRowClick={props.onDocumentClick}
          onRowDoubleClick={(note) => onRenaming({ kind: 'note', id: note.id })}
          onRowMenu={(note, event) => menus.openEntryMenu('note', note.id, event)}
          onRename={props.onRenameNote}
          onRenameEnd={() => onRenaming(null)}
          addForm={addForm}
          onAddFormChange={(change) => setAddForm((form) => ({ ...form, ...change }))}
          onAddSubmit={() => {
            if (addForm.title.trim() === '') return;
            props.onAddNote(addForm.title, addForm.category);
            setAddForm(NO_FORM);
          }}
          onAddCancel={() => setAddForm(NO_FORM)}
        />
      ) : (
        <FilesTab
          files={list.shownFiles}
          layout={layout}
          searching={list.search !== ''}
          projectPath={projectPath}
          favorites={props.favorites}
          colors={props.colors}
          selected={list.selected}
          previewName={props.previewName}
          renamingName={renaming?.kind === 'file' ? renaming.id : null}
          onClick={props.onFileClick}
          onDoubleClick={props.onFileDoubleClick}
          onMenu={(file, event) => menus.openEntryMenu('file', file.name, event)}
          onRename={props.onRenameFile}
          onRenameEnd={() => onRenaming(null)}
          onDragStart={props.onListDragStart}
          onDragEnd={props.onListDragEnd}
        />
      )}
      {props.notice && (
        <div className="docs-notice" role="alert" data-testid="docs-notice">
          <span>{props.notice}</span>
          <button type="button" className="docs-icon-button" aria-label={t('common.close')} onClick={props.onDismissNotice}>
            <X size={13} />
          </button>
        </div>
      )}
      <div className="docs-resize-handle" onPointerDown={startResize} data-testid="docs-resize-handle" />
    </div>
  );
}
