// The editing session of the open document: the text as shown, its undo history, the editor's mode,
// the selection an action leaves, and the text following changes made elsewhere.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type RefObject } from 'react';
import type { Note } from '../../project';
import {
  applyFormat,
  fileReference,
  formatAction,
  insertReference,
  insertTranscript,
  type FormatAction,
  type TextState,
} from './formatActions';
import type { EditorMode } from './MarkdownEditor';
import { UndoHistory } from './undoHistory';
import { useFollowStore } from './useFollowStore';

interface Range {
  start: number;
  end: number;
}

export interface DocumentEditorOptions {
  notes: Note[];
  onUpdateNote(id: string, changes: Partial<Note>): void;
  /** The text changed here and elsewhere on the same lines; both versions were kept. */
  onConflict(): void;
}

export interface DocumentEditor {
  openNote: Note | null;
  text: string;
  mode: EditorMode;
  setMode(mode: EditorMode): void;
  canUndo: boolean;
  canRedo: boolean;
  textArea: RefObject<HTMLTextAreaElement | null>;
  open(note: Note): void;
  close(): void;
  /** A new text for the open document; `select` is the selection the text field takes afterwards. */
  edit(next: string, select?: Range): void;
  format(id: FormatAction['id']): void;
  step(direction: 'undo' | 'redo'): void;
  /** A reference to a stored file, inserted by the editor's rule (nothing while no document is open). */
  insertFileReference(path: string, name: string): void;
  /** Dictated text at the caret, taken only while the text field has the focus; answers whether it was. */
  takeTranscript(transcript: string): boolean;
}

export function useDocumentEditor({ notes, onUpdateNote, onConflict }: DocumentEditorOptions): DocumentEditor {
  const [openId, setOpenId] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [mode, setMode] = useState<EditorMode>('edit');
  const [history] = useState(() => new UndoHistory());
  const subscribeHistory = useMemo(() => history.subscribe.bind(history), [history]);
  const undoState = useSyncExternalStore(subscribeHistory, () => (history.canUndo ? 1 : 0) + (history.canRedo ? 2 : 0));
  const textArea = useRef<HTMLTextAreaElement>(null);
  const pendingSelection = useRef<Range | null>(null);
  const openNote = notes.find((note) => note.id === openId) ?? null;

  // Callbacks that outlive a render read the latest values from here.
  const latest = useRef({ text, openNote, mode, onUpdateNote, onConflict });
  latest.current = { text, openNote, mode, onUpdateNote, onConflict };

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

  /** Stores the open document's text, which the editor shows from now on. */
  const store = useCallback((next: string) => {
    const note = latest.current.openNote;
    if (note) latest.current.onUpdateNote(note.id, { content: next });
  }, []);

  const showText = useCallback((next: string) => {
    setText(next);
    latest.current.text = next;
  }, []);

  const agree = useFollowStore({
    stored: openNote?.content,
    current: () => latest.current.text,
    field: () => (latest.current.mode !== 'preview' ? textArea.current : null),
    take: (next) => {
      showText(next);
      history.recordNow(next);
    },
    writeBack: store,
    conflicted: () => latest.current.onConflict(),
  });

  const actions = useMemo(() => {
    const currentState = (): TextState => {
      const field = textArea.current;
      const value = latest.current.text;
      if (field && latest.current.mode !== 'preview')
        return { text: value, selectionStart: field.selectionStart, selectionEnd: field.selectionEnd };
      return { text: value, selectionStart: value.length, selectionEnd: value.length };
    };
    const edit = (next: string, select?: Range) => {
      showText(next);
      history.record(next);
      if (select) pendingSelection.current = select;
      store(next);
    };
    const editTo = (next: TextState) => edit(next.text, { start: next.selectionStart, end: next.selectionEnd });
    return {
      edit,
      open: (note: Note) => {
        setOpenId(note.id);
        showText(note.content);
        agree(note.content);
        history.reset(note.content);
      },
      close: () => setOpenId(null),
      format: (id: FormatAction['id']) => editTo(applyFormat(currentState(), formatAction(id))),
      step: (direction: 'undo' | 'redo') => {
        const restored = direction === 'undo' ? history.undo() : history.redo();
        if (restored === null) return;
        showText(restored);
        store(restored);
      },
      insertFileReference: (path: string, name: string) => {
        if (!latest.current.openNote) return;
        const shown = latest.current.mode !== 'preview' && textArea.current !== null;
        const next = insertReference(currentState(), fileReference(path, name), shown);
        edit(next.text, shown ? { start: next.selectionStart, end: next.selectionEnd } : undefined);
      },
      takeTranscript: (transcript: string) => {
        const field = textArea.current;
        if (!field || document.activeElement !== field || !latest.current.openNote) return false;
        editTo(insertTranscript(currentState(), transcript));
        return true;
      },
    };
  }, [history, agree, showText, store]);

  return {
    ...actions,
    openNote,
    text,
    mode,
    setMode,
    canUndo: (undoState & 1) !== 0,
    canRedo: (undoState & 2) !== 0,
    textArea,
  };
}
