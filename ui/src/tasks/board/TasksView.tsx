import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslate } from '../../shell/i18n';
import type { Note, Phase } from '../../project/types';
import { BoardHeader } from './BoardHeader';
import { boardPhases, itemsOfPhase, moved, searchQuery, sortedPhases, type SortMode } from './boardLogic';
import { BoardContext, type BoardState, type ItemEdit, type TasksViewProps } from './boardContext';
import { DeletePhaseDialog } from './DeletePhaseDialog';
import { NoteSideEditor } from './NoteSideEditor';
import { PhaseForm } from './PhaseForm';
import { PhaseSection } from './PhaseSection';
import { SortableList } from './Sortable';
import { useEditorWidth } from './useEditorWidth';
import { useDictationIntoFields } from './voiceFields';
import './tasksView.css';

export type { TasksViewProps } from './boardContext';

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
  const layout = useRef<HTMLDivElement>(null);
  const [editorWidth, dragDivider] = useEditorWidth(layout);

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

  useDictationIntoFields(voice, {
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
  });

  const query = searchQuery(search, props.externalSearchQuery);
  const views = useMemo(
    () => boardPhases(phases, items, query, sortMode, expandedPhases),
    [phases, items, query, sortMode, expandedPhases],
  );
  const anyExpanded = phases.some((phase) => expandedPhases.has(phase.id));
  const phaseIds = views.map((view) => view.phase.id);

  const createPhase = () => {
    if (!phaseForm || !phaseForm.text.trim()) return;
    props.onAddPhase(phaseForm.text);
    setPhaseForm(null);
  };

  const openNote = openNoteId && notes.find((note) => note.id === openNoteId.note.id);

  return (
    <BoardContext.Provider value={board}>
      <div className="tasks-view" ref={layout} data-testid="tasks-view">
        <div className="board" data-testid="board">
          <BoardHeader
            search={search}
            onSearch={setSearch}
            showSubtasks={showSubtasks}
            onToggleSubtasks={() => setShowSubtasks((value) => !value)}
            anyExpanded={anyExpanded}
            onToggleAllPhases={() => setExpandedPhases(anyExpanded ? new Set() : new Set(phases.map((phase) => phase.id)))}
            sortMode={sortMode}
            onSort={setSortMode}
            onAddPhase={() => setPhaseForm({ text: '' })}
          />

          {phaseForm && (
            <PhaseForm
              text={phaseForm.text}
              phases={phases}
              onChange={(text) => setPhaseForm({ text })}
              onCreate={createPhase}
              onCancel={() => setPhaseForm(null)}
            />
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
          <DeletePhaseDialog
            message={pendingDelete.message}
            onCancel={() => setPendingDelete(null)}
            onConfirm={() => {
              props.onDeletePhase(pendingDelete.phaseId);
              setPendingDelete(null);
            }}
          />
        )}
      </div>
    </BoardContext.Provider>
  );
}
