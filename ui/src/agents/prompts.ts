// The Markdown prompts that hand an item or a phase of the board to a coding agent. The agent reads
// them as typed, so every line here is part of an interface: change the text and the agents see it.
import type { Item, Note, Phase } from '../project/types';

interface Vocabulary {
  working: string;
  task: string;
  type: string;
  priority: string;
  subtasks: string;
  context: string;
  techStack: string;
  phase: string;
  tasksInPhase: string;
  critical: string;
  high: string;
  medium: string;
  low: string;
  startPlan: string;
  startPlanPhase: string;
}

const ENGLISH: Vocabulary = {
  working: 'I am working on the project',
  task: 'Task',
  type: 'Type',
  priority: 'Priority',
  subtasks: 'Subtasks',
  context: 'Context from Knowledge Base',
  techStack: 'Tech Stack',
  phase: 'Phase',
  tasksInPhase: 'tasks in this phase:',
  critical: 'Critical',
  high: 'High',
  medium: 'Medium',
  low: 'Low',
  startPlan:
    'Start in plan mode. Analyze the task, ask clarifying questions if needed, and propose an implementation plan before starting the implementation.',
  startPlanPhase:
    'Start in plan mode. Analyze all tasks in this phase, ask clarifying questions if needed, and propose an implementation plan before starting the implementation.',
};

const GERMAN: Vocabulary = {
  working: 'Ich arbeite am Projekt',
  task: 'Aufgabe',
  type: 'Typ',
  priority: 'Priorität',
  subtasks: 'Subtasks',
  context: 'Kontext aus der Wissensdatenbank',
  techStack: 'Tech-Stack',
  phase: 'Phase',
  tasksInPhase: 'Tasks in dieser Phase:',
  critical: 'Kritisch',
  high: 'Hoch',
  medium: 'Mittel',
  low: 'Niedrig',
  startPlan:
    'Starte im Planmodus. Analysiere die Aufgabe, stelle Rückfragen falls nötig, und schlage einen Umsetzungsplan vor bevor du mit der Implementierung beginnst.',
  startPlanPhase:
    'Starte im Planmodus. Analysiere alle Tasks dieser Phase, stelle Rückfragen falls nötig, und schlage einen Umsetzungsplan vor bevor du mit der Implementierung beginnst.',
};

/** German for "de", English for every other language. */
const vocabularyFor = (language: string): Vocabulary => (language === 'de' ? GERMAN : ENGLISH);

/** Notes longer than this (in UTF-16 code units) are cut for the prompt. */
export const NOTE_EXCERPT_LIMIT = 2000;

export function noteExcerpt(content: string): string {
  return content.length > NOTE_EXCERPT_LIMIT ? `${content.slice(0, NOTE_EXCERPT_LIMIT)}...` : content;
}

/** What the tech-stack detector reported, as the prompt shows it; "" for nothing worth a section. */
export function techStackSummary(detected: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(detected);
  } catch {
    return detected;
  }
  if (parsed === null) return '';
  if (typeof parsed !== 'object') return JSON.stringify(parsed, null, 2);
  const report = parsed as Record<string, unknown>;
  if (Array.isArray(report.languages)) {
    const entries = report.languages.map((language: unknown) => {
      const entry = (typeof language === 'object' && language !== null ? language : {}) as Record<string, unknown>;
      const name = 'name' in entry ? entry.name : language;
      const list = Array.isArray(entry.dependencies) ? entry.dependencies : Array.isArray(entry.frameworks) ? entry.frameworks : [];
      return list.length > 0 ? `${String(name)} (${list.join(', ')})` : String(name);
    });
    if (entries.length > 0) return entries.join(', ');
  }
  if (Object.keys(report).every((key) => key === 'path')) return '';
  return JSON.stringify(report, null, 2);
}

export interface PromptContext {
  projectName: string;
  projectPath: string;
  /** All items of the project (for subtasks). */
  items: readonly Item[];
  notes: readonly Note[];
  /** The tech-stack summary; "" for no section. */
  techStack: string;
  language: string;
}

const priorityWord = (words: Vocabulary, priority: string): string =>
  priority === 'critical' || priority === 'high' || priority === 'medium' || priority === 'low' ? words[priority] : priority;

const subtasksOf = (items: readonly Item[], parentId: string) => items.filter((item) => item.parentId === parentId);

const subtaskLine = (subtask: Item) => `- [${subtask.status === 'done' ? 'x' : ' '}] ${subtask.title}`;

const typeLine = (words: Vocabulary, item: Item) =>
  `${words.type}: ${item.type} | ${words.priority}: ${priorityWord(words, item.priority)}`;

function notesSection(words: Vocabulary, noteIds: readonly string[], notes: readonly Note[]): string[] {
  const linked = noteIds.flatMap((id) => notes.filter((note) => note.id === id).slice(0, 1));
  if (linked.length === 0) return [];
  return [`## ${words.context}`, ...linked.flatMap((note) => [`### ${note.title}`, noteExcerpt(note.content), ''])];
}

function closing(words: Vocabulary, techStack: string, sentence: string): string[] {
  const stack = techStack ? [`## ${words.techStack}`, techStack, ''] : [];
  return [...stack, '---', sentence];
}

const workingLine = (words: Vocabulary, context: PromptContext) => `${words.working} "${context.projectName}" (${context.projectPath}).`;

export function buildItemPrompt(item: Item, context: PromptContext): string {
  const words = vocabularyFor(context.language);
  const lines = [workingLine(words, context), '', `## ${words.task}: ${item.title}`, typeLine(words, item)];
  if (item.description) lines.push('', item.description);
  const subtasks = subtasksOf(context.items, item.id);
  if (subtasks.length > 0) lines.push('', `## ${words.subtasks}`, ...subtasks.map(subtaskLine));
  const notes = notesSection(words, item.linkedNoteIds ?? [], context.notes);
  if (notes.length > 0) lines.push('', ...notes);
  lines.push(...closing(words, context.techStack, words.startPlan));
  return lines.join('\n');
}

/** The items a phase prompt lists: the phase's items that have no parent at all, in array order. */
export function phaseTopLevelItems(phase: Phase, items: readonly Item[]): Item[] {
  return items.filter((item) => item.phase === phase.id && !item.parentId);
}

const statusMark = (status: string) => (status === 'done' ? 'x' : status === 'in_progress' ? '~' : ' ');

export function buildPhasePrompt(phase: Phase, context: PromptContext): string {
  const words = vocabularyFor(context.language);
  const topLevel = phaseTopLevelItems(phase, context.items);
  const lines = [workingLine(words, context), '', `## ${words.phase}: ${phase.name}`, `${topLevel.length} ${words.tasksInPhase}`, ''];
  for (const item of topLevel) {
    lines.push(`### [${statusMark(item.status)}] ${item.title}`, typeLine(words, item));
    if (item.description) lines.push(item.description);
    lines.push(...subtasksOf(context.items, item.id).map((subtask) => `  ${subtaskLine(subtask)}`), '');
  }
  const noteIds = [...new Set(topLevel.flatMap((item) => item.linkedNoteIds ?? []))];
  lines.push(...notesSection(words, noteIds, context.notes));
  lines.push(...closing(words, context.techStack, words.startPlanPhase));
  return lines.join('\n');
}
