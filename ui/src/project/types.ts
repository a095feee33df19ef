// The project data as the store keeps it. Entities may carry keys this version does not know (an
// agent or a newer version may add them); they are kept as they are.

export type ItemStatus = 'open' | 'in_progress' | 'done';
export type ItemType = 'feature' | 'task' | 'bug' | 'idea' | 'doc';
export type ItemPriority = 'critical' | 'high' | 'medium' | 'low';
/** The categories documents are filed under, in the order they are listed. */
export const NOTE_CATEGORIES = ['overview', 'features', 'architecture', 'integrations', 'guides', 'design', 'notes'] as const;
export type NoteCategory = (typeof NOTE_CATEGORIES)[number];

export interface Phase {
  id: string;
  name: string;
  order: number;
  description: string;
  [key: string]: unknown;
}

export interface Item {
  title: string;
  description: string;
  type: ItemType | string;
  priority: ItemPriority | string;
  tags: string[];
  phase: string;
  parentId?: string;
  /** One of the three known statuses, or whatever another program stored. */
  status: ItemStatus | string;
  linkedNoteIds?: string[];
  id: string;
  createdAt: string;
  updatedAt: string;
  /** The older form of the status, which coding agents are told to set. */
  completed?: boolean;
  [key: string]: unknown;
}

export interface Note {
  id: string;
  title: string;
  content: string;
  tags: string[];
  category: NoteCategory | string;
  createdAt: string;
  updatedAt: string;
  favorite?: boolean;
  color?: string;
  parentId?: string;
  [key: string]: unknown;
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  timestamp: string;
  [key: string]: unknown;
}

/** The contents of project.json; an absent optional key is left out of the file. */
export interface ProjectData {
  phases: Phase[];
  items: Item[];
  notes: Note[];
  workspaces?: unknown;
  chatMessages?: ChatMessage[];
  assetColors?: Record<string, string>;
  assetFavorites?: Record<string, boolean>;
}

/** One entry of the project list in the settings document. */
export interface ProjectEntry {
  id: string;
  name: string;
  path: string;
  favorite?: boolean;
  lastOpenedAt?: string;
}

/** A project in memory: its list entry and its data. */
export interface Project extends ProjectEntry, ProjectData {
  /** When this window created the project; "" for one read from the list. Never stored. */
  createdAt: string;
}

/** The fields a view passes to addItem. */
export type NewItem = Omit<Item, 'id' | 'createdAt' | 'updatedAt'>;
