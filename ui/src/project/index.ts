export { ProjectStore, OWN_WRITE_MS, SAVE_DELAY_MS, type ProjectStoreOptions, type ProjectStoreSnapshot } from './projectStore';
export { useProjectStore, type ProjectStoreApi, type ProjectStoreOperations } from './useProjectStore';
export { effectiveStatus, starterText, STARTER_TEXTS } from './projectDocument';
export { newId, nowIso } from './ids';
export { NOTE_CATEGORIES } from './types';
export type {
  ChatMessage,
  Item,
  ItemPriority,
  ItemStatus,
  ItemType,
  NewItem,
  Note,
  NoteCategory,
  Phase,
  Project,
  ProjectData,
  ProjectEntry,
} from './types';
