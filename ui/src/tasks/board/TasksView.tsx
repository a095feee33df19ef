import { ArrowUpDown, Check, ChevronsDownUp, ChevronsUpDown, ListTree, Plus, Search, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslate, type TranslationKey } from '../../shell/i18n';
import type { Note, Phase } from '../../project/types';
import { boardPhases, itemsOfPhase, moved, phaseSuggestions, searchQuery, sortedPhases, SORT_MODES, type SortMode } from './boardLogic';
import { BoardContext, type BoardState, type ItemEdit, type TasksViewProps } from './boardContext';
import { NoteSideEditor } from './NoteSideEditor';
import { PhaseSection } from './PhaseSection';
import { SortableList } from './Sortable';
import { appendTranscript, openVoiceField, type VoiceFields } from './voiceFields';
import './tasksView.css';

export type { TasksViewProps } from './boardContext';

const capitalised = (mode: string) => mode[0].toUpperCase() + mode.slice(1);
const EDITOR_MIN_WIDTH = 300;

interface PendingDelete {
  message: string;
  phaseId: string;
}

/** The task board of the active project. It keeps only presentation state; data go through the store. */
export function TasksView(props: TasksViewProps) {
  const t = useTranslate();
  const { phases, items, notes, voice } = props;
  const [expandedPhases, setExpandedPhases] = useState<Set<string>>(() => new Set(phases.map((phase) => phase.id)));
  const [expandedItems, setExpandedItems] = useState<Set<string>>(() => new Set());
  const [showSubtasks, setShowSubtasks] = useState(true);
  const [sortMode, setSortMode] = useState<SortMode>('manual');
  const [sortMenuOpen, setSortMenuOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [phaseForm, setPhaseForm] = useState<{ text: string } | null>(null);
  const [addItemForm, setAddItemForm] = useState<{ phaseId: string; title: string } | null>(null);
  const [newType, setNewType] = useState('feature');
  const [newPriority, setNewPriority] = useState('medium');
  const [editing, setEditing] = useState<ItemEdit | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const [describing, setDescribing] = useState<string | null>(null);
  const [subtaskForm, setSubtaskForm] = useState<{ parentId: string; title: string } | null>(null);
  const [linkPicker, setLinkPicker] = useState<string | null>(null);
  const [bulkMenu, setBulkMenu] = useState<string | null>(null);
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [openNoteId, setOpenNoteId] = useState<{ note: Note; key: number } | null>(null);
  const [editorWidth, setEditorWidth] = useState(440);
  const layout = useRef<HTMLDivElement>(null);
  const sortAnchor = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (!sortMenuOpen) return;
    const close = (event: MouseEvent) => {
      if (!sortAnchor.current?.contains(event.target as Node)) setSortMenuOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [sortMenuOpen]);

  // A phase list that shares no phase with the previous one is a project's data arriving (the
  // first load after the view was made, or another project): its phases show as at creation.
  // Phases added to a list the view already shows start collapsed.
  const shownPhaseIds = useRef(new Set(phases.map((phase) => phase.id)));
  useEffect(() => {
    const ids = phases.map((phase) => phase.id);
    const previous = shownPhaseIds.current;
    shownPhaseIds.current = new Set(ids);
    if (ids.length > 0 && !ids.some((id) => previous.has(id))) setExpandedPhases(new Set(ids));
  }, [phases]);

  const toggleIn = (set: Set<string>, id: string) => {
    const next = new Set(set);
    if (!next.delete(id)) next.add(id);
    return next;
  };

  const requestDeletePhase = useCallback(
    (phase: Phase) => {
      const count = itemsOfPhase(items, phase.id).length;
      if (count === 0) props.onDeletePhase(phase.id);
      else setPendingDelete({ phaseId: phase.id, message: t('roadmap.deletePhaseConfirm', { name: phase.name, count }) });
    },
    [items, props, t],
  );

  const board: BoardState = {
    props,
    t,
    sortMode,
    showSubtasks,
    expandedItems,
    toggleItemExpanded: (id) => setExpandedItems((set) => toggleIn(set, id)),
    editing,
    setEditing,
    renaming,
    setRenaming,
    describing,
    setDescribing,
    subtaskForm,
    setSubtaskForm,
    addItemForm,
    setAddItemForm,
    newType,
    setNewType,
    newPriority,
    setNewPriority,
    linkPicker,
    setLinkPicker,
    bulkMenu,
    setBulkMenu,
    togglePhase: (id) => setExpandedPhases((set) => toggleIn(set, id)),
    requestDeletePhase,
    openNote: (note) => setOpenNoteId((current) => ({ note, key: (current?.key ?? 0) + 1 })),
  };

  // A transcript goes into the first open text field, if any; otherwise it stays for other listeners.
  const fields: VoiceFields = {
    editing,
    setEditing,
    renaming,
    setRenaming,
    addItemForm,
    setAddItemForm,
    phaseForm,
    setPhaseForm,
    subtaskForm,
    setSubtaskForm,
  };
  const latestFields = useRef(fields);
  useEffect(() => {
    latestFields.current = fields;
  });
  const transcript = voice?.transcript ?? '';
  useEffect(() => {
    if (!transcript || !voice) return;
    if (openVoiceField(latestFields.current, (text) => appendTranscript(text, transcript))) voice.clearTranscript();
    // Only a new transcript is routed; the voice object itself changes with every level update.
  }, [transcript]);

  const query = searchQuery(search, props.externalSearchQuery);
  const views = useMemo(
    () => boardPhases(phases, items, query, sortMode, expandedPhases),
    [phases, items, query, sortMode, expandedPhases],
  );
  const anyExpanded = phases.some((phase) => expandedPhases.has(phase.id));
  const phaseIds = views.map((view) => view.phase.id);
  const suggestions = phaseForm ? phaseSuggestions(phases) : [];

  const createPhase = () => {
    if (!phaseForm || !phaseForm.text.trim()) return;
    props.onAddPhase(phaseForm.text);
    setPhaseForm(null);
  };

  const openNote = openNoteId && notes.find((note) => note.id === openNoteId.note.id);

  const dragDivider = (event: ReactPointerEvent) => {
    const container = layout.current;
    if (!container) return;
    event.preventDefault();
    const move = (moveEvent: PointerEvent) => {
      const bounds = container.getBoundingClientRect();
      setEditorWidth(Math.max(EDITOR_MIN_WIDTH, Math.min(bounds.width / 2, bounds.right - moveEvent.clientX)));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  return (
    <BoardContext.Provider value={board}>
      <div className="tasks-view" ref={layout} data-testid="tasks-view">
        <div className="board" data-testid="board">
          <header className="board-header">
            <h2>{t('roadmap.title')}</h2>
            <div className="board-search">
              <Search size={13} />
              <input
                value={search}
                placeholder={t('roadmap.search')}
                onChange={(event) => setSearch(event.target.value)}
                data-testid="board-search"
              />
              {search && (
                <button type="button" className="board-icon" onClick={() => setSearch('')} aria-label={t('common.close')}>
                  <X size={12} />
                </button>
              )}
            </div>
            <button
              type="button"
              className={`board-icon${showSubtasks ? ' active' : ''}`}
              title={t(showSubtasks ? 'roadmap.hideSubtasks' : 'roadmap.showSubtasks')}
              onClick={() => setShowSubtasks((value) => !value)}
              data-testid="toggle-subtasks"
            >
              <ListTree size={15} />
            </button>
            <button
              type="button"
              className="board-icon"
              title={t(anyExpanded ? 'roadmap.collapseAll' : 'roadmap.expandAll')}
              onClick={() => setExpandedPhases(anyExpanded ? new Set() : new Set(phases.map((phase) => phase.id)))}
              data-testid="toggle-all-phases"
            >
              {anyExpanded ? <ChevronsDownUp size={15} /> : <ChevronsUpDown size={15} />}
            </button>
            <span className="board-menu-anchor" ref={sortAnchor}>
              <button type="button" className="button" onClick={() => setSortMenuOpen((open) => !open)} data-testid="sort-button">
                <ArrowUpDown size={13} /> {t('roadmap.sort')}
              </button>
              {sortMenuOpen && (
                <div className="board-menu right" role="menu" data-testid="sort-menu">
                  {SORT_MODES.map((mode) => (
                    <button
                      key={mode}
                      type="button"
                      role="menuitemradio"
                      aria-checked={sortMode === mode}
                      onClick={() => {
                        setSortMode(mode);
                        setSortMenuOpen(false);
                      }}
                    >
                      <span className="board-check">{sortMode === mode && <Check size={13} />}</span>
                      {t(`roadmap.sort${capitalised(mode)}` as TranslationKey)}
                    </button>
                  ))}
                </div>
              )}
            </span>
            <button type="button" className="button primary" onClick={() => setPhaseForm({ text: '' })} data-testid="add-phase">
              <Plus size={13} /> {t('roadmap.addPhase')}
            </button>
          </header>

          {phaseForm && (
            <div className="board-phase-form" data-testid="add-phase-form">
              <div className="board-form">
                <input
                  className="board-input grow"
                  autoFocus
                  placeholder={t('roadmap.phasePlaceholder')}
                  value={phaseForm.text}
                  onChange={(event) => setPhaseForm({ text: event.target.value })}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter') createPhase();
                    if (event.key === 'Escape') setPhaseForm(null);
                  }}
                  data-testid="add-phase-name"
                />
                <button type="button" className="button primary" onClick={createPhase} data-testid="add-phase-create">
                  {t('common.create')}
                </button>
                <button type="button" className="button" onClick={() => setPhaseForm(null)}>
                  {t('common.cancel')}
                </button>
              </div>
              <div className="board-suggestions">
                {suggestions.map((name) => (
                  <button key={name} type="button" className="board-suggestion" onClick={() => setPhaseForm({ text: name })}>
                    {name}
                  </button>
                ))}
              </div>
            </div>
          )}

          <div className="board-phases">
            <SortableList
              ids={phaseIds}
              onMove={(dragged, target) => {
                const next = moved(
                  sortedPhases(phases).map((phase) => phase.id),
                  dragged,
                  target,
                );
                if (next) props.onReorderPhases(next);
              }}
            >
              {views.map((view) => (
                <PhaseSection key={view.phase.id} view={view} />
              ))}
            </SortableList>
          </div>
        </div>

        {openNote && openNoteId && (
          <>
            <div className="board-divider" onPointerDown={dragDivider} role="separator" aria-orientation="vertical" />
            <div className="board-side" style={{ width: editorWidth }}>
              <NoteSideEditor
                key={openNoteId.key}
                note={openNote}
                renderPreview={props.renderPreview}
                onUpdateNote={props.onUpdateNote}
                onClose={() => setOpenNoteId(null)}
              />
            </div>
          </>
        )}

        {pendingDelete && (
          <div className="modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && setPendingDelete(null)}>
            <div className="modal confirm" role="dialog" aria-modal="true" data-testid="delete-phase-confirm">
              <p>{pendingDelete.message}</p>
              <div className="modal-actions">
                <button type="button" className="button" onClick={() => setPendingDelete(null)} autoFocus>
                  {t('roadmap.confirmCancel')}
                </button>
                <button
                  type="button"
                  className="button danger"
                  onClick={() => {
                    props.onDeletePhase(pendingDelete.phaseId);
                    setPendingDelete(null);
                  }}
                  data-testid="delete-phase-confirm-button"
                >
                  {t('roadmap.confirmDelete')}
                </button>
              </div>
            </div>
          </div>
        )}
      </div>
    </BoardContext.Provider>
  );
}
