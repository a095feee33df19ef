// The Tasks view's inputs and presentation state, shared by its parts. None of it is stored.
import { createContext, useContext, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import type { Translate } from '../../shell/i18n';
import type { DelegationOutcome } from '../../agents/delegation';
import type { Item, NewItem, Phase, Note } from '../../project/types';
import type { SortMode } from './boardLogic';

export interface TasksViewProps {
  phases: readonly Phase[];
  items: readonly Item[];
  notes: readonly Note[];
  projectPath?: string | null;
  onAddItem(fields: NewItem): void;
  onToggleItem(id: string): void;
  onSetItemStatus(id: string, status: string): void;
  onDeleteItem(id: string): void;
  onUpdateItem(id: string, changes: Partial<Item>): void;
  onAddPhase(name: string): unknown;
  onUpdatePhase(id: string, name: string): void;
  onDeletePhase(id: string): void;
  onLinkItemToNote?(itemId: string, noteId: string): void;
  onUnlinkItemFromNote(itemId: string, noteId: string): void;
  onUpdateNote(id: string, changes: Partial<Note>): void;
  onReorderItems(ids: string[]): void;
  onReorderPhases(ids: string[]): void;
  voice?: { transcript: string; clearTranscript(): void };
  /** Hands the item to the coding agent; the outcome says why nothing was sent, when that is so. */
  onDelegateToTerminal?(item: Item): void | Promise<DelegationOutcome>;
  codeAgent?: string;
  externalSearchQuery?: string;
  /** The Markdown preview of a linked document's text, given by the app (it belongs to the Docs room). */
  renderPreview?(content: string): ReactNode;
}

export interface ItemEdit {
  id: string;
  title: string;
  type: string;
  priority: string;
}

export interface BoardState {
  props: TasksViewProps;
  t: Translate;
  sortMode: SortMode;
  showSubtasks: boolean;
  expandedItems: ReadonlySet<string>;
  toggleItemExpanded(id: string): void;
  editing: ItemEdit | null;
  setEditing(edit: ItemEdit | null): void;
  renaming: { id: string; text: string } | null;
  setRenaming(value: { id: string; text: string } | null): void;
  describing: string | null;
  setDescribing(id: string | null): void;
  subtaskForm: { parentId: string; title: string } | null;
  setSubtaskForm(value: { parentId: string; title: string } | null): void;
  addItemForm: { phaseId: string; title: string } | null;
  setAddItemForm(value: { phaseId: string; title: string } | null): void;
  newType: string;
  setNewType(type: string): void;
  newPriority: string;
  setNewPriority(priority: string): void;
  linkPicker: string | null;
  setLinkPicker(id: string | null): void;
  bulkMenu: string | null;
  setBulkMenu: Dispatch<SetStateAction<string | null>>;
  togglePhase(id: string): void;
  requestDeletePhase(phase: Phase): void;
  openNote(note: Note): void;
}

export const BoardContext = createContext<BoardState | null>(null);

export function useBoard(): BoardState {
  const board = useContext(BoardContext);
  if (!board) throw new Error('useBoard outside the Tasks view');
  return board;
}
