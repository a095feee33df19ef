// The tools the language model is offered, in the interface language.
import { NOTE_CATEGORIES } from '../project';
import type { ToolDefinition } from './client';
import { descriptionsFor, type DescriptionKey } from './toolTexts';

const ITEM_TYPES = ['feature', 'task', 'bug', 'idea', 'doc'];
const PRIORITIES = ['critical', 'high', 'medium', 'low'];

interface Parameter {
  name: string;
  description: DescriptionKey;
  enum?: string[];
}

interface ToolSpec {
  name: string;
  description: DescriptionKey;
  parameters: Parameter[];
  required: string[];
}

const TOOL_SPECS: readonly ToolSpec[] = [
  { name: 'add_phase', description: 'addPhase', parameters: [{ name: 'name', description: 'phaseName' }], required: ['name'] },
  {
    name: 'update_phase',
    description: 'updatePhase',
    parameters: [
      { name: 'phase_id', description: 'phaseId' },
      { name: 'name', description: 'newName' },
    ],
    required: ['phase_id', 'name'],
  },
  { name: 'delete_phase', description: 'deletePhase', parameters: [{ name: 'phase_id', description: 'phaseId' }], required: ['phase_id'] },
  {
    name: 'add_item',
    description: 'addItem',
    parameters: [
      { name: 'title', description: 'itemTitle' },
      { name: 'phase_id', description: 'itemPhaseId' },
      { name: 'type', description: 'itemType', enum: ITEM_TYPES },
      { name: 'priority', description: 'itemPriority', enum: PRIORITIES },
      { name: 'description', description: 'itemDescription' },
      { name: 'parent_id', description: 'parentId' },
    ],
    required: ['title', 'phase_id'],
  },
  { name: 'toggle_item', description: 'toggleItem', parameters: [{ name: 'item_id', description: 'itemId' }], required: ['item_id'] },
  {
    name: 'update_item',
    description: 'updateItem',
    parameters: [
      { name: 'item_id', description: 'itemId' },
      { name: 'title', description: 'newTitle' },
      { name: 'type', description: 'newType', enum: ITEM_TYPES },
      { name: 'priority', description: 'newPriority', enum: PRIORITIES },
      { name: 'description', description: 'newDescription' },
    ],
    required: ['item_id'],
  },
  { name: 'delete_item', description: 'deleteItem', parameters: [{ name: 'item_id', description: 'itemId' }], required: ['item_id'] },
  {
    name: 'add_note',
    description: 'addNote',
    parameters: [
      { name: 'title', description: 'noteTitle' },
      { name: 'content', description: 'noteContent' },
      { name: 'category', description: 'noteCategory', enum: [...NOTE_CATEGORIES] },
    ],
    required: ['title'],
  },
  {
    name: 'update_note',
    description: 'updateNote',
    parameters: [
      { name: 'note_id', description: 'noteId' },
      { name: 'title', description: 'newNoteTitle' },
      { name: 'content', description: 'newNoteContent' },
    ],
    required: ['note_id'],
  },
  { name: 'delete_note', description: 'deleteNote', parameters: [{ name: 'note_id', description: 'noteId' }], required: ['note_id'] },
  {
    name: 'delegate_task',
    description: 'delegateTask',
    parameters: [{ name: 'item_id', description: 'delegateItemId' }],
    required: ['item_id'],
  },
];

/** The tool definitions in the language of `code`, in their fixed order. */
export function buildTools(code: string): ToolDefinition[] {
  const texts = descriptionsFor(code);
  return TOOL_SPECS.map((tool) => ({
    type: 'function',
    function: {
      name: tool.name,
      description: texts[tool.description],
      parameters: {
        type: 'object',
        properties: Object.fromEntries(
          tool.parameters.map((p) => [
            p.name,
            p.enum
              ? { type: 'string', description: texts[p.description], enum: p.enum }
              : { type: 'string', description: texts[p.description] },
          ]),
        ),
        required: tool.required,
      },
    },
  }));
}
