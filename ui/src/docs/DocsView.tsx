import { ArrowUpDown, ChevronsLeft, ChevronsRight, FileText, Grid2x2, List, Plus, Search, Trash2, Upload, Wand2, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent } from 'react';
import { deleteAsset, openFileExternal, renameAsset, saveAsset } from '../lib/commands';
import { openDialog } from '../lib/dialog';
import { listen } from '../lib/events';
import { useTranslate } from '../shell/i18n';
import type { VoiceInput } from '../shell/voice';
import type { Note } from '../project';
import {
  applyFormat,
  fileReference,
  formatAction,
  insertReference,
  insertTranscript,
  type FormatAction,
  type TextState,
} from './editor/formatActions';
import { MarkdownEditor, type EditorMode } from './editor/MarkdownEditor';
import { useFollowStore } from './editor/useFollowStore';
import { UndoHistory } from './editor/undoHistory';
import { errorText, importInTurn, importSideBySide, useAssetList, type ImportFailure } from './files/assets';
import { FilePreview } from './files/FilePreview';
import { baseName, embedReference, IMPORT_FILTERS, isImage, isPdf, shownFiles, type AssetRecord } from './files/fileList';
import { FilesTab } from './files/FilesTab';
import { ColorMenu, ContextMenu, type MenuTarget } from './list/ContextMenu';
import { documentGroups, listedIds } from './list/documentList';
import { DocumentsTab } from './list/DocumentsTab';
import { EMPTY_SELECTION, selectRange, toggleSelected, type Selection } from './list/selection';
import { clampWidth, useRememberedChoice } from './rememberedChoices';
import { useOutsideClick } from '../shell/useOutsideClick';
import { usePaneResize } from '../shell/usePaneResize';
import { TemplateWizard } from './wizard/TemplateWizard';
import './docs.css';
import { quietly } from '../lib/quietly';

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

type OpenMenu = { kind: 'context' | 'color'; target: MenuTarget } | null;

/** How long a drag from the file list keeps the drop overlay away after it ended. */
const LIST_DRAG_GRACE_MS = 100;

/**
 * How long a click on a file waits before opening it in its application: the desktop's default
 * double-click time, so that the double-click that renames the file opens nothing.
 */
export const OPEN_AFTER_CLICK_MS = 400;

/** The project's documentation area: the list pane with Documents and Files, and the editor pane. */
export function DocsView(props: DocsViewProps) {
  const t = useTranslate();
  const { notes, projectPath } = props;

  const [tab, setTab] = useRememberedChoice('tab');
  const [layout, setLayout] = useRememberedChoice('layout');
  const [width, setWidth] = useRememberedChoice('width');
  const [documentSort, setDocumentSort] = useRememberedChoice('documentSort');
  const [fileSort, setFileSort] = useRememberedChoice('fileSort');

  const [openId, setOpenId] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [mode, setMode] = useState<EditorMode>('edit');
  const [history] = useState(() => new UndoHistory());
  const subscribeHistory = useMemo(() => history.subscribe.bind(history), [history]);
  const undoState = useSyncExternalStore(subscribeHistory, () => (history.canUndo ? 1 : 0) + (history.canRedo ? 2 : 0));
  const [addForm, setAddForm] = useState({ shown: false, title: '', category: 'notes' });
  const [collapsedGroups, setCollapsedGroups] = useState<ReadonlySet<string>>(new Set());
  const [listCollapsed, setListCollapsed] = useState(false);
  const [search, setSearch] = useState('');
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [sortOpen, setSortOpen] = useState(false);
  const [addMenuOpen, setAddMenuOpen] = useState(false);
  const [renaming, setRenaming] = useState<{ kind: 'note' | 'file'; id: string } | null>(null);
  const [wizardOpen, setWizardOpen] = useState(false);
  const [previewName, setPreviewName] = useState<string | null>(null);
  const [dropOver, setDropOver] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const { files, reload } = useAssetList(projectPath);
  const textArea = useRef<HTMLTextAreaElement>(null);
  const pendingSelection = useRef<{ start: number; end: number } | null>(null);
  const listDrag = useRef<{ active: boolean; timer?: ReturnType<typeof setTimeout> }>({ active: false });
  const pendingOpen = useRef<{ timer: ReturnType<typeof setTimeout>; open: () => void } | undefined>(undefined);
  const cancelPendingOpen = useCallback(() => {
    clearTimeout(pendingOpen.current?.timer);
    pendingOpen.current = undefined;
  }, []);
  useEffect(() => cancelPendingOpen, [projectPath, cancelPendingOpen]);

  const openNote = notes.find((note) => note.id === openId) ?? null;
  const previewFile = files.find((file) => file.name === previewName) ?? null;

  // Callbacks that outlive a render read the latest values from here.
  const latest = useRef({ props, text, openId, openNote, mode, files, previewName });
  latest.current = { props, text, openId, openNote, mode, files, previewName };

  useEffect(() => () => history.dispose(), [history]);

  // After an action the text field takes the focus with the action's selection.
  useLayoutEffect(() => {
    const wanted = pendingSelection.current;
    const field = textArea.current;
    if (!wanted || !field) return;
    pendingSelection.current = null;
    field.focus();
    field.setSelectionRange(wanted.start, wanted.end);
  });

  const reportImportFailure = useCallback(
    (failure: ImportFailure) => setNotice(t('docsFiles.importFailed', { name: baseName(failure.path), error: failure.error })),
    [t],
  );

  // --- editing -----------------------------------------------------------------------------------

  /** Stores the open document's text, which the editor shows from now on. */
  const store = (next: string) => {
    const id = latest.current.openId;
    if (id && latest.current.openNote) latest.current.props.onUpdateNote(id, { content: next });
  };

  const showText = (next: string) => {
    setText(next);
    latest.current.text = next;
  };

  const agree = useFollowStore({
    stored: openNote?.content,
    current: () => latest.current.text,
    field: () => (latest.current.mode !== 'preview' ? textArea.current : null),
    take: (next) => {
      showText(next);
      history.recordNow(next);
    },
    writeBack: store,
    conflicted: () => setNotice(t('editor.keptBothVersions')),
  });

  const edit = useCallback(
    (next: string, select?: { start: number; end: number }) => {
      showText(next);
      history.record(next);
      if (select) pendingSelection.current = select;
      store(next);
    },
    // showText and store read refs and state setters only.
    [history],
  );

  const currentState = (): TextState => {
    const field = textArea.current;
    const value = latest.current.text;
    if (field && latest.current.mode !== 'preview')
      return { text: value, selectionStart: field.selectionStart, selectionEnd: field.selectionEnd };
    return { text: value, selectionStart: value.length, selectionEnd: value.length };
  };

  const format = (id: FormatAction['id']) => {
    const next = applyFormat(currentState(), formatAction(id));
    edit(next.text, { start: next.selectionStart, end: next.selectionEnd });
  };

  const step = (direction: 'undo' | 'redo') => {
    const restored = direction === 'undo' ? history.undo() : history.redo();
    if (restored === null) return;
    showText(restored);
    store(restored);
  };

  /** Inserts a reference to an imported file into the open document (the editor's rule). */
  const insertFileReference = useCallback(
    (path: string, name: string) => {
      if (!latest.current.openNote) return;
      const shown = latest.current.mode !== 'preview' && textArea.current !== null;
      const next = insertReference(currentState(), fileReference(path, name), shown);
      edit(next.text, shown ? { start: next.selectionStart, end: next.selectionEnd } : undefined);
    },
    // currentState reads refs only.
    [edit],
  );

  const openDocument = useCallback(
    (note: Note) => {
      setSelection(EMPTY_SELECTION);
      setOpenId(note.id);
      showText(note.content);
      agree(note.content);
      history.reset(note.content);
      setPreviewName(null);
      setRenaming(null);
    },
    // showText reads refs and state setters only.
    [history, agree],
  );

  const closeDocument = () => {
    setOpenId(null);
    setPreviewName(null);
  };

  // --- opening from outside, voice -------------------------------------------------------------

  const { selectedNoteId, onSelectedNoteHandled } = props;
  useEffect(() => {
    if (!selectedNoteId) return;
    const note = latest.current.props.notes.find((candidate) => candidate.id === selectedNoteId);
    if (note) openDocument(note);
    onSelectedNoteHandled?.();
  }, [selectedNoteId, onSelectedNoteHandled, openDocument]);

  const transcript = props.voice?.transcript ?? '';
  useEffect(() => {
    const voice = latest.current.props.voice;
    if (!transcript || !voice) return;
    const field = textArea.current;
    // Only a transcript spoken into this editor is taken; any other stays for the view that has the focus.
    if (!field || document.activeElement !== field || !latest.current.openNote) return;
    const next = insertTranscript(currentState(), transcript);
    edit(next.text, { start: next.selectionStart, end: next.selectionEnd });
    voice.clearTranscript();
  }, [transcript, edit]);

  // --- files -----------------------------------------------------------------------------------

  const importFromDialog = async (embed: boolean) => {
    if (!projectPath) return;
    let answer: string | string[] | null;
    try {
      answer = await openDialog({
        multiple: true,
        filters: embed
          ? [{ name: t('notes.images'), extensions: IMPORT_FILTERS.images }]
          : [
              { name: t('notes.images'), extensions: IMPORT_FILTERS.images },
              { name: 'PDF', extensions: IMPORT_FILTERS.pdf },
              { name: 'Code', extensions: IMPORT_FILTERS.code },
              { name: t('notes.allFiles'), extensions: IMPORT_FILTERS.all },
            ],
      });
    } catch (error) {
      console.error('[Docs] the file dialog failed:', error);
      return;
    }
    if (answer === null) return;
    const paths = Array.isArray(answer) ? answer : [answer];
    const failure = await importInTurn(projectPath, paths, async (stored, absolute) => {
      if (embed) insertFileReference(stored, baseName(absolute));
      await reload();
    });
    if (failure) reportImportFailure(failure);
  };

  const pasteImage = async (file: File) => {
    if (!projectPath) return;
    const name = file.name || 'image.png';
    try {
      const bytes = Array.from(new Uint8Array(await file.arrayBuffer()));
      const stored = await saveAsset(projectPath, name, bytes);
      insertFileReference(stored, name);
      await reload();
    } catch (error) {
      reportImportFailure({ path: name, error: errorText(error) });
    }
  };

  const deleteFile = async (name: string) => {
    if (!projectPath) return;
    try {
      await deleteAsset(projectPath, name);
    } catch {
      // A failed delete is ignored; the list shows what is there.
    }
    if (latest.current.previewName === name) setPreviewName(null);
    await reload();
  };

  const renameFile = async (file: AssetRecord, displayName: string) => {
    if (!projectPath) return;
    try {
      await renameAsset(projectPath, file.name, displayName);
    } catch {
      // A failed rename is ignored; the list shows what is there.
    }
    await reload();
  };

  // Files dropped onto the window: the overlay while a drag from outside is over it, imports on the drop.
  const importsDrops = props.importsWindowDrops ?? true;
  useEffect(() => {
    if (!projectPath) return;
    const fromOutside = (event: DragEvent) => !listDrag.current.active && [...(event.dataTransfer?.types ?? [])].includes('Files');
    const onOver = (event: DragEvent) => {
      if (!fromOutside(event)) return;
      // Without this the web view would open the file itself.
      event.preventDefault();
      setDropOver(true);
    };
    const onLeave = (event: DragEvent) => {
      if (event.relatedTarget === null) setDropOver(false);
    };
    const onDrop = (event: DragEvent) => {
      if (fromOutside(event)) event.preventDefault();
      setDropOver(false);
    };
    window.addEventListener('dragenter', onOver);
    window.addEventListener('dragover', onOver);
    window.addEventListener('dragleave', onLeave);
    window.addEventListener('drop', onDrop);
    let unlisten = () => {};
    if (importsDrops) {
      try {
        unlisten = listen('drag-drop', (payload) => {
          setDropOver(false);
          let paths: unknown;
          try {
            paths = (JSON.parse(payload) as { paths?: unknown }).paths;
          } catch {
            return;
          }
          if (!Array.isArray(paths) || listDrag.current.active) return;
          const strings = paths.filter((path): path is string => typeof path === 'string');
          void importSideBySide(projectPath, strings, () => reload()).then((failures) => {
            if (failures.length > 0) reportImportFailure(failures[0]);
          });
        });
      } catch {
        // no host
      }
    }
    return () => {
      window.removeEventListener('dragenter', onOver);
      window.removeEventListener('dragover', onOver);
      window.removeEventListener('dragleave', onLeave);
      window.removeEventListener('drop', onDrop);
      unlisten();
    };
  }, [projectPath, importsDrops, reload, reportImportFailure]);

  // --- lists and selection ----------------------------------------------------------------------

  const groups = useMemo(() => documentGroups(notes, search, documentSort), [notes, search, documentSort]);
  const shown = useMemo(() => shownFiles(files, search, fileSort, props.assetFavorites), [files, search, fileSort, props.assetFavorites]);

  const switchTab = (next: 'documents' | 'files') => {
    setTab(next);
    setSearch('');
    setSelection(EMPTY_SELECTION);
  };

  const onDocumentClick = (note: Note, event: MouseEvent) => {
    if (event.button !== 0) return;
    if (event.ctrlKey || event.metaKey) setSelection((current) => toggleSelected(current, note.id));
    else if (event.shiftKey) setSelection((current) => selectRange(current, note.id, listedIds(groups, collapsedGroups)));
    else openDocument(note);
  };

  const onFileClick = (file: AssetRecord, event: MouseEvent) => {
    if (event.button !== 0) return;
    if (event.ctrlKey || event.metaKey) setSelection((current) => toggleSelected(current, file.name));
    else if (event.shiftKey)
      setSelection((current) =>
        selectRange(
          current,
          file.name,
          shown.map((entry) => entry.name),
        ),
      );
    else {
      setSelection(EMPTY_SELECTION);
      // An application opens only after the time for a second click has passed: the second click
      // of a double-click (which renames) cancels it; a click elsewhere lets a waiting one go now.
      const waiting = pendingOpen.current;
      cancelPendingOpen();
      // A preview shown twice does no harm, so an image or a PDF shows on any click (also one the
      // system counts as the second of a double-click, such as a click right after a drag from there).
      const previewed = isImage(file.ext) || isPdf(file.ext);
      if (event.detail > 1 && !previewed) return;
      if (event.detail <= 1) waiting?.open();
      if (previewed) setPreviewName(file.name);
      else if (projectPath) {
        const absolute = `${projectPath}/${file.path}`;
        const open = () => quietly(() => openFileExternal(absolute, false));
        const timer = setTimeout(() => {
          pendingOpen.current = undefined;
          open();
        }, OPEN_AFTER_CLICK_MS);
        pendingOpen.current = { timer, open };
      }
    }
  };

  const openMenuAt = (kind: 'note' | 'file', id: string, event: MouseEvent) => {
    event.preventDefault();
    setSortOpen(false);
    setAddMenuOpen(false);
    setMenu({ kind: 'context', target: { kind, id, x: event.clientX, y: event.clientY } });
  };

  const closeMenus = useCallback(() => {
    setMenu(null);
    setSortOpen(false);
    setAddMenuOpen(false);
  }, []);
  useOutsideClick(menu !== null || sortOpen || addMenuOpen, closeMenus);

  const bulkDelete = async () => {
    const ids = [...selection.ids];
    const fileNames: string[] = [];
    for (const id of ids) {
      if (notes.some((note) => note.id === id)) {
        props.onDeleteNote(id);
        if (id === openId) setOpenId(null);
      } else fileNames.push(id);
    }
    setSelection(EMPTY_SELECTION);
    if (projectPath) {
      for (const name of fileNames) {
        try {
          await deleteAsset(projectPath, name);
        } catch {
          // Errors are ignored: what could not be deleted stays listed.
        }
        if (latest.current.previewName === name) setPreviewName(null);
      }
    }
    await reload();
  };

  const submitAddForm = () => {
    if (addForm.title.trim() === '') return;
    props.onAddNote(addForm.title, '', [], addForm.category);
    setAddForm({ shown: false, title: '', category: 'notes' });
  };

  const startResize = usePaneResize(width, setWidth, (startWidth, travel) => clampWidth(startWidth + travel));

  // --- rendering -------------------------------------------------------------------------------

  const menuTarget = menu?.target;
  const targetNote = menuTarget?.kind === 'note' ? notes.find((note) => note.id === menuTarget.id) : undefined;
  const targetFile = menuTarget?.kind === 'file' ? files.find((file) => file.name === menuTarget.id) : undefined;
  const sortModes = tab === 'documents' ? (['name', 'date'] as const) : (['date', 'name', 'type'] as const);
  const activeSort = tab === 'documents' ? documentSort : fileSort;
  const sortLabel = (mode: 'name' | 'date' | 'type') => t(`notes.sort${mode === 'name' ? 'Name' : mode === 'date' ? 'Date' : 'Type'}`);

  const listPane = listCollapsed ? (
    <div className="docs-list-pane collapsed" style={{ width: 44 }} data-testid="docs-list-pane">
      <button type="button" className="docs-icon-button" title={t('notes.expandList')} onClick={() => setListCollapsed(false)}>
        <ChevronsRight size={16} />
      </button>
      <div className="docs-add-menu-anchor">
        <button type="button" className="docs-icon-button" data-docs-menu title="+" onClick={() => setAddMenuOpen((open) => !open)}>
          <Plus size={16} />
        </button>
        {addMenuOpen && (
          <div className="docs-menu docs-add-menu" data-docs-menu role="menu">
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                switchTab('documents');
                setListCollapsed(false);
                setAddForm((form) => ({ ...form, shown: true }));
                setAddMenuOpen(false);
              }}
            >
              <FileText size={14} />
              {t('notes.newDocument')}
            </button>
            {projectPath && (
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setAddMenuOpen(false);
                  void importFromDialog(false);
                }}
              >
                <Upload size={14} />
                {t('notes.importFile')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  ) : (
    <div className="docs-list-pane" style={{ width }} data-testid="docs-list-pane">
      <div className="docs-list-header">
        <h2>{t('notes.title')}</h2>
        <button type="button" className="docs-icon-button" title={t('notes.templateWizard')} onClick={() => setWizardOpen(true)}>
          <Wand2 size={15} />
        </button>
        <button type="button" className="docs-icon-button" title={t('notes.collapseList')} onClick={() => setListCollapsed(true)}>
          <ChevronsLeft size={16} />
        </button>
      </div>
      <div className="docs-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'documents'}
          className={tab === 'documents' ? 'active' : undefined}
          onClick={() => switchTab('documents')}
        >
          {t('notes.tabDocuments')}
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'files'}
          className={tab === 'files' ? 'active' : undefined}
          onClick={() => switchTab('files')}
        >
          {t('notes.tabFiles')}
          {files.length > 0 && <span className="docs-badge">{files.length}</span>}
        </button>
      </div>
      <div className="docs-list-toolbar">
        <div className="docs-search">
          <Search size={13} />
          <input
            placeholder={t('search.placeholder')}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            data-testid="docs-search"
          />
          {search && (
            <button type="button" className="docs-search-clear" onClick={() => setSearch('')} aria-label={t('common.close')}>
              <X size={12} />
            </button>
          )}
        </div>
        <div className="docs-sort-anchor">
          <button
            type="button"
            className="docs-icon-button"
            data-docs-menu
            title={t('notes.sort')}
            onClick={() => {
              setMenu(null);
              setSortOpen((open) => !open);
            }}
          >
            <ArrowUpDown size={14} />
          </button>
          {sortOpen && (
            <div className="docs-menu docs-sort-menu" data-docs-menu role="menu">
              {sortModes.map((mode) => (
                <button
                  type="button"
                  role="menuitem"
                  key={mode}
                  className={activeSort === mode ? 'active' : undefined}
                  onClick={() => {
                    if (tab === 'documents') setDocumentSort(mode as 'name' | 'date');
                    else setFileSort(mode);
                    setSortOpen(false);
                  }}
                >
                  {sortLabel(mode)}
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
      <div className="docs-tab-header">
        {tab === 'documents' ? (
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
                onClick={() => void importFromDialog(false)}
              >
                <Upload size={15} />
              </button>
            )}
          </>
        )}
      </div>
      {selection.ids.size > 0 && (
        <div className="docs-bulk-bar" data-testid="docs-bulk-bar">
          <span>{t('notes.selected', { count: selection.ids.size })}</span>
          <span className="docs-toolbar-spacer" />
          <button type="button" className="docs-icon-button danger" title={t('notes.deleteSelected')} onClick={() => void bulkDelete()}>
            <Trash2 size={14} />
          </button>
          <button type="button" className="docs-icon-button" title={t('notes.deselectAll')} onClick={() => setSelection(EMPTY_SELECTION)}>
            <X size={14} />
          </button>
        </div>
      )}
      {tab === 'documents' ? (
        <DocumentsTab
          groups={groups}
          hasDocuments={notes.length > 0}
          collapsedGroups={collapsedGroups}
          onToggleGroup={(id) =>
            setCollapsedGroups((current) => {
              const next = new Set(current);
              if (next.has(id)) next.delete(id);
              else next.add(id);
              return next;
            })
          }
          openId={openId}
          selected={selection.ids}
          renamingId={renaming?.kind === 'note' ? renaming.id : null}
          onRowClick={onDocumentClick}
          onRowDoubleClick={(note) => setRenaming({ kind: 'note', id: note.id })}
          onRowMenu={(note, event) => openMenuAt('note', note.id, event)}
          onRename={(note, title) => props.onUpdateNote(note.id, { title })}
          onRenameEnd={() => setRenaming(null)}
          addForm={addForm}
          onAddFormChange={(change) => setAddForm((form) => ({ ...form, ...change }))}
          onAddSubmit={submitAddForm}
          onAddCancel={() => setAddForm({ shown: false, title: '', category: 'notes' })}
        />
      ) : (
        <FilesTab
          files={shown}
          layout={layout}
          searching={search !== ''}
          projectPath={projectPath}
          favorites={props.assetFavorites}
          colors={props.assetColors}
          selected={selection.ids}
          previewName={previewName}
          renamingName={renaming?.kind === 'file' ? renaming.id : null}
          onClick={onFileClick}
          onDoubleClick={(file) => {
            cancelPendingOpen();
            setRenaming({ kind: 'file', id: file.name });
          }}
          onMenu={(file, event) => openMenuAt('file', file.name, event)}
          onRename={(file, displayName) => void renameFile(file, displayName)}
          onRenameEnd={() => setRenaming(null)}
          onDragStart={() => {
            clearTimeout(listDrag.current.timer);
            listDrag.current.active = true;
          }}
          onDragEnd={() => {
            listDrag.current.timer = setTimeout(() => (listDrag.current.active = false), LIST_DRAG_GRACE_MS);
          }}
        />
      )}
      {notice && (
        <div className="docs-notice" role="alert" data-testid="docs-notice">
          <span>{notice}</span>
          <button type="button" className="docs-icon-button" aria-label={t('common.close')} onClick={() => setNotice(null)}>
            <X size={13} />
          </button>
        </div>
      )}
      <div className="docs-resize-handle" onPointerDown={startResize} data-testid="docs-resize-handle" />
    </div>
  );

  const editorPane = (
    <div className="docs-editor-pane">
      {openNote ? (
        <MarkdownEditor
          key={openNote.id}
          note={openNote}
          text={text}
          onEdit={(next) => edit(next)}
          mode={mode}
          onModeChange={setMode}
          canUndo={(undoState & 1) !== 0}
          canRedo={(undoState & 2) !== 0}
          onUndo={() => step('undo')}
          onRedo={() => step('redo')}
          onFormat={format}
          projectPath={projectPath}
          onInsertImage={() => void importFromDialog(true)}
          onPasteImage={(file) => void pasteImage(file)}
          onDropAsset={insertFileReference}
          onRenameTitle={(title) => props.onUpdateNote(openNote.id, { title })}
          onClose={closeDocument}
          textArea={textArea}
        />
      ) : (
        <div className="docs-empty-state">
          <FileText size={40} />
          <p>{t('notes.emptyState')}</p>
        </div>
      )}
      {previewFile && projectPath && (
        <FilePreview
          key={previewFile.name}
          file={previewFile}
          projectPath={projectPath}
          onEmbed={openNote ? () => insertFileReference(previewFile.path, previewFile.displayName) : undefined}
          onClose={() => setPreviewName(null)}
        />
      )}
    </div>
  );

  return (
    <div className="docs-view" data-testid="docs-view">
      {listPane}
      {editorPane}
      {menu?.kind === 'context' && menuTarget && (targetNote || targetFile) && (
        <ContextMenu
          target={menuTarget}
          favorite={targetNote ? targetNote.favorite === true : props.assetFavorites?.[menuTarget.id] === true}
          category={targetNote ? targetNote.category || 'notes' : undefined}
          canEmbed={openNote !== null}
          onToggleFavorite={() => {
            if (targetNote) props.onUpdateNote(targetNote.id, { favorite: !targetNote.favorite });
            else props.onToggleAssetFavorite(menuTarget.id);
            setMenu(null);
          }}
          onOpenColors={() => setMenu({ kind: 'color', target: menuTarget })}
          onEmbed={() => {
            if (targetFile && openNote) edit(`${latest.current.text}\n${embedReference(targetFile)}`);
            setMenu(null);
          }}
          onRename={() => {
            setRenaming({ kind: menuTarget.kind, id: menuTarget.id });
            setMenu(null);
          }}
          onSetCategory={(category) => {
            if (targetNote) props.onUpdateNote(targetNote.id, { category });
            setMenu(null);
          }}
          onDelete={() => {
            if (targetNote) {
              props.onDeleteNote(targetNote.id);
              if (targetNote.id === openId) setOpenId(null);
            } else void deleteFile(menuTarget.id);
            setMenu(null);
          }}
        />
      )}
      {menu?.kind === 'color' && menuTarget && (
        <ColorMenu
          target={menuTarget}
          onPick={(color) => {
            if (menuTarget.kind === 'note') props.onUpdateNote(menuTarget.id, { color: color ?? '' });
            else props.onUpdateAssetColor(menuTarget.id, color);
            setMenu(null);
          }}
        />
      )}
      {wizardOpen && (
        <TemplateWizard
          projectPath={projectPath}
          onClose={() => setWizardOpen(false)}
          onGenerate={(documents) => {
            for (const document of documents) props.onAddNote(document.title, document.content, [], document.category);
          }}
        />
      )}
      {dropOver && projectPath && (
        <div className="docs-drop-overlay" data-testid="docs-drop-overlay">
          <Upload size={48} />
          <p>{t('notes.dropFiles')}</p>
        </div>
      )}
    </div>
  );
}
