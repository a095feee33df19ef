import { Upload } from 'lucide-react';
import { useCallback, useState, type MouseEvent } from 'react';
import type { Note } from '../project';
import { useTranslate } from '../shell/i18n';
import type { VoiceInput } from '../shell/voice';
import { EditorPane } from './editor/EditorPane';
import { useDocumentEditor } from './editor/useDocumentEditor';
import { useAssetList, type ImportFailure } from './files/assets';
import { baseName, embedReference, type AssetRecord } from './files/fileList';
import { useAssetActions } from './files/useAssetActions';
import { useFileOpening } from './files/useFileOpening';
import { useWindowDrops } from './files/useWindowDrops';
import { EntryMenus } from './list/EntryMenus';
import { ListPane, type Renaming } from './list/ListPane';
import { useListSelection } from './list/useListSelection';
import { useMenus } from './list/useMenus';
import { useOutsideRequests } from './useOutsideRequests';
import { TemplateWizard } from './wizard/TemplateWizard';
import './docs.css';

export interface DocsViewProps {
  notes: Note[];
  projectPath: string | null;
  onAddNote(title: string, content: string, tags: string[], category: string): void;
  onUpdateNote(id: string, changes: Partial<Note>): void;
  onDeleteNote(id: string): void;
  voice?: Pick<VoiceInput, 'transcript' | 'clearTranscript'>;
  /** A document to open (from a search hit); `onSelectedNoteHandled` is called afterwards. */
  selectedNoteId?: string | null;
  onSelectedNoteHandled?(): void;
  assetColors?: Record<string, string>;
  onUpdateAssetColor(fileName: string, color: string | null): void;
  assetFavorites?: Record<string, boolean>;
  onToggleAssetFavorite(fileName: string): void;
  /**
   * Files dropped onto the window are imported by one Docs view only (the main one), so that a
   * second view in a split pane does not import them again.
   */
  importsWindowDrops?: boolean;
}

/** The project's documentation area: the list pane with Documents and Files, and the editor pane. */
export function DocsView(props: DocsViewProps) {
  const t = useTranslate();
  const { notes, projectPath } = props;
  const [notice, setNotice] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<Renaming>(null);
  const [wizardOpen, setWizardOpen] = useState(false);
  const reportFailure = useCallback(
    (failure: ImportFailure) => setNotice(t('docsFiles.importFailed', { name: baseName(failure.path), error: failure.error })),
    [t],
  );

  const editor = useDocumentEditor({
    notes,
    onUpdateNote: props.onUpdateNote,
    onConflict: () => setNotice(t('editor.keptBothVersions')),
  });
  const { files, reload } = useAssetList(projectPath);
  const opening = useFileOpening(projectPath);
  const assets = useAssetActions({
    projectPath,
    reload,
    insertReference: editor.insertFileReference,
    reportFailure,
    onDeleted: opening.forget,
  });
  const drops = useWindowDrops({ projectPath, importsDrops: props.importsWindowDrops ?? true, reload, reportFailure });
  const list = useListSelection(notes, files, props.assetFavorites);
  const menus = useMenus();

  const openDocument = (note: Note) => {
    list.clearSelection();
    editor.open(note);
    opening.closePreview();
    setRenaming(null);
  };
  useOutsideRequests(props, openDocument, editor.takeTranscript);

  /** Deletes at once, without asking: documents by id, files by stored name. */
  const deleteEntries = (noteIds: readonly string[], fileNames: readonly string[]) => {
    for (const id of noteIds) {
      props.onDeleteNote(id);
      if (id === editor.openNote?.id) editor.close();
    }
    void assets.deleteFiles(fileNames);
  };

  const onDocumentClick = (note: Note, event: MouseEvent) => {
    if (event.button !== 0 || list.selectByClick(note.id, 'documents', event)) return;
    openDocument(note);
  };
  const onFileClick = (file: AssetRecord, event: MouseEvent) => {
    if (event.button !== 0 || list.selectByClick(file.name, 'files', event)) return;
    list.clearSelection();
    opening.clickFile(file, event.detail);
  };

  return (
    <div className="docs-view" data-testid="docs-view">
      <ListPane
        list={list}
        menus={menus}
        notes={notes}
        files={files}
        projectPath={projectPath}
        favorites={props.assetFavorites}
        colors={props.assetColors}
        openId={editor.openNote?.id ?? null}
        previewName={opening.previewName}
        renaming={renaming}
        onRenaming={setRenaming}
        notice={notice}
        onDismissNotice={() => setNotice(null)}
        onDocumentClick={onDocumentClick}
        onRenameNote={(note, title) => props.onUpdateNote(note.id, { title })}
        onAddNote={(title, category) => props.onAddNote(title, '', [], category)}
        onFileClick={onFileClick}
        onFileDoubleClick={(file) => {
          opening.cancelPendingOpen();
          setRenaming({ kind: 'file', id: file.name });
        }}
        onRenameFile={(file, displayName) => void assets.renameFile(file, displayName)}
        onImport={() => void assets.importFromDialog(false)}
        onDeleteSelected={() => {
          const ids = [...list.selected];
          const isNote = (id: string) => notes.some((note) => note.id === id);
          list.clearSelection();
          deleteEntries(
            ids.filter(isNote),
            ids.filter((id) => !isNote(id)),
          );
        }}
        onOpenWizard={() => setWizardOpen(true)}
        onListDragStart={drops.onListDragStart}
        onListDragEnd={drops.onListDragEnd}
      />
      <EditorPane
        editor={editor}
        projectPath={projectPath}
        previewFile={files.find((file) => file.name === opening.previewName) ?? null}
        onClosePreview={opening.closePreview}
        onRenameTitle={(id, title) => props.onUpdateNote(id, { title })}
        onClose={() => {
          editor.close();
          opening.closePreview();
        }}
        onInsertImage={() => void assets.importFromDialog(true)}
        onPasteImage={(file) => void assets.pasteImage(file)}
      />
      <EntryMenus
        menu={menus.entryMenu}
        notes={notes}
        files={files}
        favorites={props.assetFavorites}
        documentOpen={editor.openNote !== null}
        onClose={menus.closeEntryMenu}
        onOpenColors={menus.openColors}
        onUpdateNote={props.onUpdateNote}
        onToggleAssetFavorite={props.onToggleAssetFavorite}
        onUpdateAssetColor={props.onUpdateAssetColor}
        onEmbed={(file) => editor.openNote && editor.edit(`${editor.text}\n${embedReference(file)}`)}
        onRename={(target) => setRenaming({ kind: target.kind, id: target.id })}
        onDelete={(target) => (target.kind === 'note' ? deleteEntries([target.id], []) : deleteEntries([], [target.id]))}
      />
      {wizardOpen && (
        <TemplateWizard
          projectPath={projectPath}
          onClose={() => setWizardOpen(false)}
          onGenerate={(documents) => {
            for (const document of documents) props.onAddNote(document.title, document.content, [], document.category);
          }}
        />
      )}
      {drops.dropOver && projectPath && (
        <div className="docs-drop-overlay" data-testid="docs-drop-overlay">
          <Upload size={48} />
          <p>{t('notes.dropFiles')}</p>
        </div>
      )}
    </div>
  );
}
