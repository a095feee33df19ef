// Applies the language model's tool calls to the project through the project store.
import type { Item, NewItem, Note } from '../project';
import type { ToolCall } from './client';
import { messagesFor } from './toolTexts';

export interface ToolResult {
  tool: string;
  success: boolean;
  message: string;
}

/** The store operations the tools use (the project store offers them all). */
export interface ToolStoreActions {
  addPhase(name: string): string;
  updatePhase(phaseId: string, name: string): void;
  deletePhase(phaseId: string): void;
  addItem(fields: NewItem): void;
  toggleItem(itemId: string): void;
  updateItem(itemId: string, changes: Partial<Item>): void;
  deleteItem(itemId: string): void;
  addNote(title: string, content: string, tags: string[], category?: string): unknown;
  updateNote(noteId: string, changes: Partial<Note>): void;
  deleteNote(noteId: string): void;
}

/** A result as the chat shows it. */
export const resultLine = (result: ToolResult) => `${result.success ? '✓' : '✗'} ${result.message}`;

/** A parameter as text: the model is asked for strings, and missing ones count as empty. */
function text(args: Record<string, unknown>, name: string): string {
  const value = args[name];
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

const given = (args: Record<string, unknown>, name: string) => args[name] !== undefined && args[name] !== null;

/**
 * The phase ids of one answer. The model is told to make up ids such as "phase_" and a timestamp
 * for phases it creates, because it learns the real ids only from the results. So within one
 * answer, an id that names no phase stands for a phase that answer created: the first such id
 * for the first created phase, the next for the next, in the order of the calls. Ids left over
 * when every created phase is taken stay as they are.
 */
class PhaseIds {
  private readonly known: Set<string>;
  private readonly created: string[] = [];
  private readonly invented = new Map<string, string>();

  constructor(existing: Iterable<string>) {
    this.known = new Set(existing);
  }

  addCreated(id: string): void {
    this.known.add(id);
    this.created.push(id);
  }

  resolve(id: string): string {
    if (this.known.has(id) || id === '') return id;
    const mapped = this.invented.get(id);
    if (mapped !== undefined) return mapped;
    const next = this.created[this.invented.size];
    if (next === undefined) return id;
    this.invented.set(id, next);
    return next;
  }
}

/**
 * Applies the calls of one answer in order and answers one result per call. `delegate_task` is
 * not applied here (the send procedure hands it to the delegation handler). `phaseIds` are the
 * ids of the project's phases before the answer.
 */
export function applyToolCalls(
  calls: readonly ToolCall[],
  store: ToolStoreActions,
  lang: string,
  phaseIds: Iterable<string> = [],
): ToolResult[] {
  const m = messagesFor(lang);
  const phases = new PhaseIds(phaseIds);
  return calls.map((call): ToolResult => {
    const args = call.arguments ?? {};
    const ok = (message: string): ToolResult => ({ tool: call.name, success: true, message });
    try {
      switch (call.name) {
        case 'add_phase': {
          const name = text(args, 'name');
          const id = store.addPhase(name);
          phases.addCreated(id);
          return ok(m.phaseCreated(name, id));
        }
        case 'update_phase': {
          const name = text(args, 'name');
          store.updatePhase(phases.resolve(text(args, 'phase_id')), name);
          return ok(m.phaseRenamed(name));
        }
        case 'delete_phase':
          store.deletePhase(phases.resolve(text(args, 'phase_id')));
          return ok(m.phaseDeleted);
        case 'add_item': {
          const title = text(args, 'title');
          const parentId = text(args, 'parent_id');
          const fields: NewItem = {
            title,
            description: text(args, 'description'),
            type: text(args, 'type') || 'task',
            priority: text(args, 'priority') || 'medium',
            tags: [],
            phase: phases.resolve(text(args, 'phase_id')),
            ...(parentId ? { parentId } : {}),
            status: 'open',
          };
          store.addItem(fields);
          return ok(m.itemCreated(title));
        }
        case 'toggle_item':
          store.toggleItem(text(args, 'item_id'));
          return ok(m.itemToggled);
        case 'update_item': {
          const changes: Partial<Item> = {};
          for (const key of ['title', 'type', 'priority'] as const) if (text(args, key)) changes[key] = text(args, key);
          if (given(args, 'description')) changes.description = text(args, 'description');
          store.updateItem(text(args, 'item_id'), changes);
          return ok(m.itemUpdated);
        }
        case 'delete_item':
          store.deleteItem(text(args, 'item_id'));
          return ok(m.itemDeleted);
        case 'add_note': {
          const title = text(args, 'title');
          store.addNote(title, text(args, 'content'), [], text(args, 'category') || 'notes');
          return ok(m.noteCreated(title));
        }
        case 'update_note': {
          const changes: Partial<Note> = {};
          if (text(args, 'title')) changes.title = text(args, 'title');
          if (given(args, 'content')) changes.content = text(args, 'content');
          store.updateNote(text(args, 'note_id'), changes);
          return ok(m.noteUpdated);
        }
        case 'delete_note':
          store.deleteNote(text(args, 'note_id'));
          return ok(m.noteDeleted);
        default:
          return { tool: call.name, success: false, message: m.unknown(call.name) };
      }
    } catch (error) {
      return { tool: call.name, success: false, message: m.error + (error instanceof Error ? error.message : String(error)) };
    }
  });
}
