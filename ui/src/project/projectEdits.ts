// The changes the views make to the data of the active project, as methods of the store. Each one
// applies a pure operation of dataOps through `change`, which the store implements.
import * as ops from './dataOps';
import type { Clock } from './ids';
import type { ChatMessage, Item, NewItem, Note, ProjectData } from './types';

export abstract class ProjectEdits {
  protected abstract readonly clock: Clock;

  /** Replaces the active project's data with `mutate`'s answer and schedules its save. */
  protected abstract change(mutate: (data: ProjectData) => ProjectData): void;

  readonly addPhase = (name: string): string => {
    const id = this.clock.newId();
    this.change((data) => ops.addPhase(data, id, name));
    return id;
  };
  readonly updatePhase = (phaseId: string, name: string) => this.change((d) => ops.updatePhase(d, phaseId, name));
  readonly deletePhase = (phaseId: string) => this.change((d) => ops.deletePhase(d, phaseId));
  readonly reorderPhases = (phaseIds: readonly string[]) => this.change((d) => ops.reorderPhases(d, phaseIds));
  readonly addItem = (fields: NewItem) => this.change((d) => ops.addItem(d, fields, this.clock));
  readonly toggleItem = (itemId: string) => this.change((d) => ops.toggleItem(d, itemId, this.clock));
  readonly setItemStatus = (itemId: string, status: string) => this.change((d) => ops.setItemStatus(d, itemId, status, this.clock));
  readonly updateItem = (itemId: string, changes: Partial<Item>) => this.change((d) => ops.updateItem(d, itemId, changes, this.clock));
  readonly deleteItem = (itemId: string) => this.change((d) => ops.deleteItem(d, itemId));
  readonly reorderItems = (itemIds: readonly string[]) => this.change((d) => ops.reorderItems(d, itemIds));
  readonly linkItemToNote = (itemId: string, noteId: string) => this.change((d) => ops.linkItemToNote(d, itemId, noteId, this.clock));
  readonly unlinkItemFromNote = (itemId: string, noteId: string) =>
    this.change((d) => ops.unlinkItemFromNote(d, itemId, noteId, this.clock));
  /** Adds a document; answers it, or undefined when no project is active. */
  readonly addNote = (title: string, content: string, tags: string[], category = 'notes'): Note | undefined => {
    let note: Note | undefined;
    this.change((d) => {
      const added = ops.addNote(d, { title, content, tags, category }, this.clock);
      note = added.note;
      return added.data;
    });
    return note;
  };
  readonly updateNote = (noteId: string, changes: Partial<Note>) => this.change((d) => ops.updateNote(d, noteId, changes, this.clock));
  readonly deleteNote = (noteId: string) => this.change((d) => ops.deleteNote(d, noteId));
  readonly updateAssetColor = (fileName: string, color: string | null | undefined) =>
    this.change((d) => ops.updateAssetColor(d, fileName, color));
  readonly toggleAssetFavorite = (fileName: string) => this.change((d) => ops.toggleAssetFavorite(d, fileName));
  readonly updateChatMessages = (messages: ChatMessage[]) => this.change((d) => ops.updateChatMessages(d, messages));
}
