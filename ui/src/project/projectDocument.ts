// Reading and writing project.json: the normalisation of older shapes on load, the document the
// store writes, and the starter texts of new documents.
import type { ChatMessage, Item, Note, Phase, ProjectData } from './types';

export type ParsedDocument = { kind: 'none' } | { kind: 'data'; data: ProjectData } | { kind: 'unreadable'; error: string };

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The status of a stored item. `completed` is what the instruction file tells coding agents to set
 * when they finish a task, and this store never writes it: where a file carries it, a writer that
 * follows that file put it there, so it says whether the item is done, whatever the stored status
 * says; the stored status tells the states that are not done apart. Without either, "open".
 */
export function effectiveStatus(item: { status?: unknown; completed?: unknown }): string {
  const stored = typeof item.status === 'string' && item.status !== '' ? item.status : 'open';
  if (item.completed === true) return 'done';
  return item.completed === false && stored === 'done' ? 'open' : stored;
}

function listOf(doc: Record<string, unknown>, key: string): Record<string, unknown>[] | string {
  const value = doc[key];
  if (value === undefined) return [];
  if (!Array.isArray(value)) return `"${key}" is not a list`;
  if (!value.every(isObject)) return `"${key}" holds an entry that is not an object`;
  return value;
}

/**
 * Parses the text of load_project_data. No file, an empty file or the text "null" give no data.
 * A document this store could not write back without losing part of it is unreadable. Items get
 * their status, and `completed` is read into it and left out.
 */
export function parseProjectDocument(text: string): ParsedDocument {
  if (text === '' || text === 'null') return { kind: 'none' };
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch (error) {
    return { kind: 'unreadable', error: `not valid JSON: ${error instanceof Error ? error.message : String(error)}` };
  }
  if (!isObject(doc)) return { kind: 'unreadable', error: 'not a JSON object' };

  const lists: Record<string, Record<string, unknown>[]> = {};
  for (const key of ['phases', 'items', 'notes', 'chatMessages']) {
    const list = listOf(doc, key);
    if (typeof list === 'string') return { kind: 'unreadable', error: list };
    lists[key] = list;
  }
  for (const key of ['assetColors', 'assetFavorites']) {
    if (doc[key] !== undefined && !isObject(doc[key])) return { kind: 'unreadable', error: `"${key}" is not an object` };
  }

  const notes = lists.notes.map((note) =>
    typeof note.category === 'string' && note.category !== '' ? note : { ...note, category: 'notes' },
  ) as Note[];
  const items = lists.items.map((raw) => {
    const { completed: _completed, ...rest } = raw;
    return { ...rest, status: effectiveStatus(raw) } as Item;
  });
  const data: ProjectData = {
    phases: lists.phases as Phase[],
    items,
    notes,
    chatMessages: lists.chatMessages as ChatMessage[],
  };
  if (doc.workspaces !== undefined) data.workspaces = doc.workspaces;
  if (doc.assetColors !== undefined) data.assetColors = doc.assetColors as Record<string, string>;
  if (doc.assetFavorites !== undefined) data.assetFavorites = doc.assetFavorites as Record<string, boolean>;
  return { kind: 'data', data };
}

/** The data keys of a project, in the order the file holds them. */
export const DATA_KEYS = [
  'phases',
  'items',
  'notes',
  'workspaces',
  'chatMessages',
  'assetColors',
  'assetFavorites',
] as const satisfies readonly (keyof ProjectData)[];

/** Only the data keys of a project (or of data), absent ones left out. */
export function dataOf(source: ProjectData): ProjectData {
  const data: Record<string, unknown> = {};
  for (const key of DATA_KEYS) if (source[key] !== undefined) data[key] = source[key];
  return data as unknown as ProjectData;
}

/** The text of project.json: the data keys in their order, two-space indentation, no final line feed. */
export function serializeProjectData(source: ProjectData): string {
  return JSON.stringify(dataOf(source), null, 2);
}

export const EMPTY_DATA: ProjectData = { phases: [], items: [], notes: [] };

const lines = (...all: string[]) => all.map((line) => `${line}\n`).join('');
const FENCE = '```';

/** The text a new document of a category starts with. */
export const STARTER_TEXTS: Readonly<Record<string, string>> = {
  overview: lines('# Project Overview', '', '## Description', '', '', '## Goals', '', '', '## Tech Stack', ''),
  features: lines('# Feature:', '', '## Description', '', '', '## Acceptance Criteria', '- [ ]', '', '## Technical Details', ''),
  architecture: lines(
    '# Architecture',
    '',
    '## Overview',
    '',
    '',
    '## Components',
    '',
    '',
    '## Data Flow',
    '',
    FENCE,
    FENCE,
    '',
    '## Decisions',
    '',
    '| Decision | Reason |',
    '|---|---|',
    '| | |',
  ),
  integrations: lines('# Integration:', '', '## API / Service', '', '', '## Configuration', '', FENCE, FENCE, '', '## Endpoints', ''),
  guides: lines('# Guide:', '', '## Prerequisites', '', '', '## Steps', '', '1.', '', '## Troubleshooting', ''),
  design: lines('# Design:', '', '## Concept', '', '', '## Color Scheme', '', '', '## Components', ''),
};

export function starterText(category: string): string {
  return Object.hasOwn(STARTER_TEXTS, category) ? STARTER_TEXTS[category] : '';
}
