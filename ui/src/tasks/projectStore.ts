// The project store of one window: the project list (kept in settings.json) and the data of the
// active project (kept in its project.json). Changes are debounced and written whole; what another
// window or program wrote meanwhile is merged in first, never overwritten.
import {
  backupProjectData,
  initProjectDir,
  loadAppSettings,
  loadProjectData,
  PROJECT_CHANGED_ON_DISK,
  saveProjectData,
} from '../lib/commands';
import { listen } from '../lib/events';
import { parseSettingsDocument } from '../shell/settings/schema';
import { updateSettingsDocument, type DocumentEdit } from '../shell/settings/settingsDocument';
import * as ops from './dataOps';
import { systemClock, type Clock } from './ids';
import { baseOfOutsideWrite, entryOf, jsonEqual, mergeProjectData, mergeProjectList } from './merge';
import { dataOf, EMPTY_DATA, parseProjectDocument, serializeProjectData } from './projectDocument';
import type { ChatMessage, Item, NewItem, Note, Project, ProjectData, ProjectEntry } from './types';

/** Changes within this time are written together. */
export const SAVE_DELAY_MS = 300;
/** How long after issuing a save this window ignores "project-data-changed". */
export const OWN_WRITE_MS = 500;
/** Saves refused because the file kept changing are retried this often before waiting for the next change. */
const SAVE_ATTEMPTS = 5;
/** How many of its own saves in a row, and how much of their text, a window remembers for merges. */
const VERSIONS_KEPT = 100;
const VERSION_CHARS_KEPT = 4_000_000;
const RECENT_LIMIT = 5;

export interface ProjectStoreSnapshot {
  projects: readonly Project[];
  activeProjectId: string | null;
  loaded: boolean;
  activeProject: Project | null;
  favoriteProjects: readonly Project[];
  recentProjects: readonly Project[];
  otherProjects: readonly Project[];
  /** Why the active project's project.json cannot be used; it is then neither shown nor saved. */
  activeDataError: string | null;
}

export interface ProjectStoreOptions {
  clock?: Clock;
  /** The window's settings-document queue (tests give their own). */
  updateSettings?: (edit: DocumentEdit) => Promise<void>;
}

// What the store knows of one project's file.
interface FileState {
  path: string;
  /** The data of the text last loaded or saved, the base of merges; null when no file was known. */
  base: ProjectData | null;
  /** That text ("null" for no file); undefined until the file was read once. */
  baseText: string | undefined;
  /** Data changes made in this window, and how many of them the file holds. */
  changes: number;
  savedChanges: number;
  timer: ReturnType<typeof setTimeout> | undefined;
  /** Loads and saves of the project run one after another. */
  queue: Promise<unknown>;
  unreadable: string | undefined;
  /**
   * Since the file last changed from outside: what it held then, followed by each save of this
   * window, oldest first; the last one is `base`. Empty until this window's first save after that.
   */
  versions: { data: ProjectData; chars: number }[];
}

function listEntries(doc: Record<string, unknown>): ProjectEntry[] {
  if (!Array.isArray(doc.projects)) return [];
  return doc.projects.flatMap((raw: unknown) => {
    if (typeof raw !== 'object' || raw === null) return [];
    const entry = raw as Record<string, unknown>;
    if (typeof entry.id !== 'string' || typeof entry.path !== 'string') return [];
    return [
      entryOf({
        id: entry.id,
        name: typeof entry.name === 'string' ? entry.name : '',
        path: entry.path,
        favorite: typeof entry.favorite === 'boolean' ? entry.favorite : undefined,
        lastOpenedAt: typeof entry.lastOpenedAt === 'string' ? entry.lastOpenedAt : undefined,
      }),
    ];
  });
}

/** The project with its data keys replaced by `data`'s. */
function withData(project: Project, data: ProjectData): Project {
  const { id, name, path, favorite, lastOpenedAt, createdAt } = project;
  const entry = entryOf({ id, name, path, favorite, lastOpenedAt });
  return { ...entry, createdAt, ...dataOf(data) } as Project;
}

const byName = (a: Project, b: Project) => a.name.localeCompare(b.name);

function snapshotOf(
  projects: readonly Project[],
  activeProjectId: string | null,
  loaded: boolean,
  errors: ReadonlyMap<string, string>,
): ProjectStoreSnapshot {
  const favoriteProjects = projects.filter((p) => p.favorite === true).sort(byName);
  const recentProjects = projects
    .filter((p) => p.favorite !== true && p.lastOpenedAt)
    .sort((a, b) => (a.lastOpenedAt! < b.lastOpenedAt! ? 1 : a.lastOpenedAt! > b.lastOpenedAt! ? -1 : 0))
    .slice(0, RECENT_LIMIT);
  const shown = new Set([...favoriteProjects, ...recentProjects]);
  const otherProjects = projects.filter((p) => !shown.has(p)).sort(byName);
  const activeProject = projects.find((p) => p.id === activeProjectId) ?? null;
  return {
    projects,
    activeProjectId,
    loaded,
    activeProject,
    favoriteProjects,
    recentProjects,
    otherProjects,
    activeDataError: (activeProject && errors.get(activeProject.id)) ?? null,
  };
}

export class ProjectStore {
  private projects: Project[] = [];
  private activeProjectId: string | null = null;
  private loaded = false;
  private snapshot: ProjectStoreSnapshot = snapshotOf([], null, false, new Map());
  private readonly listeners = new Set<() => void>();
  private readonly clock: Clock;
  private readonly updateSettings: (edit: DocumentEdit) => Promise<void>;
  private readonly files = new Map<string, FileState>();
  /** Projects removed from the list whose last changes are still being written. */
  private readonly removed = new Map<string, Project>();
  private readonly errors = new Map<string, string>();
  /** The list as this window last read it from settings.json: the base of list merges. */
  private listBase: ProjectEntry[] = [];
  private listTimer: ReturnType<typeof setTimeout> | undefined;
  private started: Promise<void> | undefined;
  private listSaving: Promise<void> = Promise.resolve();
  private ownWrite = false;
  /** Events that arrived while the own-write flag was set; looked at again once it falls. */
  private readonly missedEvents = new Set<string>();

  constructor(options: ProjectStoreOptions = {}) {
    this.clock = options.clock ?? systemClock;
    this.updateSettings = options.updateSettings ?? updateSettingsDocument;
  }

  readonly getSnapshot = (): ProjectStoreSnapshot => this.snapshot;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Listens for saves of project data and reads the project list once; returns the function that stops listening. */
  attach(): () => void {
    let stop = () => {};
    try {
      stop = listen('project-data-changed', (path) => this.onDataChanged(path));
    } catch (error) {
      console.error('[Store] cannot listen for saves of project data:', error);
    }
    void this.start();
    return stop;
  }

  /** Reads the project list (once); resolves when `loaded` is true. */
  start(): Promise<void> {
    this.started ??= this.readList();
    return this.started;
  }

  /** Resolves when every load and save queued so far has finished (pending timers not included). */
  async idle(): Promise<void> {
    await Promise.all([this.listSaving, ...[...this.files.values()].map((file) => file.queue)]);
  }

  /** Writes every pending change now instead of after the delay. */
  async flush(): Promise<void> {
    for (const [id, file] of this.files) {
      if (file.timer === undefined) continue;
      clearTimeout(file.timer);
      file.timer = undefined;
      void this.enqueue(id, () => this.save(id));
    }
    if (this.listTimer !== undefined) {
      clearTimeout(this.listTimer);
      this.listTimer = undefined;
      this.listSaving = this.saveList();
    }
    await this.idle();
  }

  // ---- the list

  readonly setActiveProjectId = (id: string | null): void => {
    const changed = id !== this.activeProjectId;
    this.activeProjectId = id;
    if (id !== null && this.projects.some((p) => p.id === id)) {
      const lastOpenedAt = this.clock.now();
      this.projects = this.projects.map((p) => (p.id === id ? { ...p, lastOpenedAt } : p));
      this.scheduleListSave();
    }
    this.publish();
    if (changed && id !== null && this.loaded) this.loadActive();
  };

  readonly createProject = (name: string, path: string): Project => {
    const now = this.clock.now();
    const project: Project = {
      id: this.clock.newId(),
      name,
      path,
      lastOpenedAt: now,
      createdAt: now,
      phases: [{ id: this.clock.newId(), name: 'MVP', order: 0, description: 'Minimum Viable Product' }],
      items: [],
      notes: [],
      // A new document has its (empty) conversation, also in every later save.
      chatMessages: [],
    };
    this.projects = [...this.projects, project];
    this.scheduleListSave();
    this.activeProjectId = project.id;
    this.publish();
    if (this.loaded) this.loadActive();
    void this.enqueue(project.id, () => this.prepareFolder(project));
    return project;
  };

  readonly deleteProject = (id: string): void => {
    const project = this.projects.find((p) => p.id === id);
    if (!project) return;
    // A change made just before the removal still reaches the project's file.
    const file = this.files.get(id);
    if (file?.timer !== undefined) {
      clearTimeout(file.timer);
      file.timer = undefined;
      this.removed.set(id, project);
      void this.enqueue(id, () => this.save(id)).finally(() => this.removed.delete(id));
    }
    this.projects = this.projects.filter((p) => p.id !== id);
    if (this.activeProjectId === id) this.activeProjectId = null;
    this.scheduleListSave();
    this.publish();
  };

  readonly toggleFavorite = (id: string): void => {
    this.projects = this.projects.map((p) => (p.id === id ? { ...p, favorite: !p.favorite } : p));
    this.scheduleListSave();
    this.publish();
  };

  // ---- the data of the active project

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
  readonly setItemStatus = (itemId: string, status: string) =>
    this.change((d) => ops.setItemStatus(d, itemId, status, this.clock));
  readonly updateItem = (itemId: string, changes: Partial<Item>) =>
    this.change((d) => ops.updateItem(d, itemId, changes, this.clock));
  readonly deleteItem = (itemId: string) => this.change((d) => ops.deleteItem(d, itemId));
  readonly reorderItems = (itemIds: readonly string[]) => this.change((d) => ops.reorderItems(d, itemIds));
  readonly linkItemToNote = (itemId: string, noteId: string) =>
    this.change((d) => ops.linkItemToNote(d, itemId, noteId, this.clock));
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
  readonly updateNote = (noteId: string, changes: Partial<Note>) =>
    this.change((d) => ops.updateNote(d, noteId, changes, this.clock));
  readonly deleteNote = (noteId: string) => this.change((d) => ops.deleteNote(d, noteId));
  readonly updateAssetColor = (fileName: string, color: string | null | undefined) =>
    this.change((d) => ops.updateAssetColor(d, fileName, color));
  readonly toggleAssetFavorite = (fileName: string) => this.change((d) => ops.toggleAssetFavorite(d, fileName));
  readonly updateChatMessages = (messages: ChatMessage[]) => this.change((d) => ops.updateChatMessages(d, messages));

  /**
   * For an active project whose project.json cannot be used: keeps a copy of the file beside it,
   * then starts the project from empty data. Answers the copy's file name; a failure leaves
   * everything as it was and rejects with the host's error.
   */
  readonly backUpAndResetData = async (): Promise<string | null> => {
    const project = this.activeProject();
    if (!project) return null;
    const file = this.fileOf(project);
    if (!file.unreadable) return null;
    return this.enqueue(project.id, async () => {
      const copy = await backupProjectData(file.path);
      const data: ProjectData = { phases: [], items: [], notes: [], chatMessages: [] };
      const text = serializeProjectData(data);
      this.raiseOwnWriteFlag();
      // The user chose to replace the file, and its copy exists: no expectation about its content.
      await saveProjectData(file.path, text);
      console.info(`[Store] the unusable project.json of ${file.path} was kept as ${copy}`);
      file.base = data;
      file.baseText = text;
      file.versions = [];
      file.savedChanges = file.changes;
      this.setUnreadable(project.id, undefined);
      this.replaceData(project.id, data);
      return copy;
    });
  };

  /**
   * For an active project whose project.json became unusable while this window held its data:
   * keeps a copy of the broken file beside it, then writes this window's data back. Answers the
   * copy's file name; a failure leaves everything as it was and rejects with the host's error.
   */
  readonly restoreWindowCopy = async (): Promise<string | null> => {
    const project = this.activeProject();
    if (!project) return null;
    const file = this.fileOf(project);
    if (!file.unreadable) return null;
    return this.enqueue(project.id, async () => {
      const copy = await backupProjectData(file.path);
      const data = dataOf(this.findProject(project.id) ?? project);
      const text = serializeProjectData(data);
      this.raiseOwnWriteFlag();
      // The broken file is kept in its copy; this window's data replace it whatever it holds now.
      await saveProjectData(file.path, text);
      console.info(`[Store] the unusable project.json of ${file.path} was kept as ${copy} and replaced by this window's data`);
      file.base = (parseProjectDocument(text) as { data: ProjectData }).data;
      file.baseText = text;
      file.versions = [];
      file.savedChanges = file.changes;
      this.setUnreadable(project.id, undefined);
      return copy;
    });
  };

  // ---- internals

  private activeProject(): Project | undefined {
    return this.projects.find((p) => p.id === this.activeProjectId);
  }

  private publish(): void {
    this.snapshot = snapshotOf(this.projects, this.activeProjectId, this.loaded, this.errors);
    for (const listener of [...this.listeners]) listener();
  }

  private fileOf(project: ProjectEntry): FileState {
    let file = this.files.get(project.id);
    if (!file) {
      file = {
        path: project.path,
        base: null,
        baseText: undefined,
        changes: 0,
        savedChanges: 0,
        timer: undefined,
        queue: Promise.resolve(),
        unreadable: undefined,
        versions: [],
      };
      this.files.set(project.id, file);
    }
    return file;
  }

  private enqueue<T>(id: string, task: () => Promise<T>): Promise<T> {
    const file = this.files.get(id)!;
    const run = file.queue.then(task);
    file.queue = run.catch((error) => console.error('[Store]', error));
    return run;
  }

  private findProject(id: string): Project | undefined {
    return this.projects.find((p) => p.id === id) ?? this.removed.get(id);
  }

  private replaceData(id: string, data: ProjectData): void {
    const removed = this.removed.get(id);
    if (removed) this.removed.set(id, withData(removed, data));
    this.projects = this.projects.map((p) => (p.id === id ? withData(p, data) : p));
    this.publish();
  }

  private setUnreadable(id: string, error: string | undefined): void {
    const file = this.files.get(id)!;
    if (file.unreadable === error) return;
    file.unreadable = error;
    if (error === undefined) this.errors.delete(id);
    else {
      this.errors.set(id, error);
      console.error(`[Store] project.json of ${file.path} cannot be used and is not saved:`, error);
    }
    this.publish();
  }

  private change(mutate: (data: ProjectData) => ProjectData): void {
    const project = this.activeProject();
    if (!project) return;
    const file = this.fileOf(project);
    // Changes to data that could not be read would replace the file; the views show why instead.
    if (file.unreadable) return;
    this.replaceData(project.id, mutate(dataOf(project)));
    file.changes++;
    this.scheduleSave(project.id);
  }

  private scheduleSave(id: string): void {
    const file = this.files.get(id)!;
    clearTimeout(file.timer);
    file.timer = setTimeout(() => {
      file.timer = undefined;
      void this.enqueue(id, () => this.save(id));
    }, SAVE_DELAY_MS);
  }

  private raiseOwnWriteFlag(): void {
    this.ownWrite = true;
    // Never cancelled: an earlier timer may lower the flag of a later save.
    setTimeout(() => {
      this.ownWrite = false;
      // An event ignored meanwhile may have come from another writer: look at the file again.
      const missed = [...this.missedEvents];
      this.missedEvents.clear();
      missed.forEach((path) => this.onDataChanged(path));
    }, OWN_WRITE_MS);
  }

  private loadActive(): void {
    const project = this.activeProject();
    if (!project?.path) return;
    this.fileOf(project);
    void this.enqueue(project.id, () => this.load(project.id));
  }

  private onDataChanged(path: string): void {
    if (this.ownWrite) {
      this.missedEvents.add(path);
      return;
    }
    const project = this.projects.find((p) => p.path === path);
    if (!project || project.id !== this.activeProjectId) return;
    this.fileOf(project);
    void this.enqueue(project.id, () => this.load(project.id));
  }

  private async load(id: string): Promise<void> {
    const file = this.files.get(id)!;
    let text: string;
    try {
      text = await loadProjectData(file.path);
    } catch (error) {
      this.setUnreadable(id, String(error));
      return;
    }
    if (!this.takeIn(id, text)) return;
    if (file.changes !== file.savedChanges && file.timer === undefined) this.scheduleSave(id);
  }

  /**
   * Takes in the file's text: it replaces the data of a project without unsaved changes, and is
   * merged with the data of one that has them. False when the text cannot be used.
   */
  private takeIn(id: string, text: string): boolean {
    const file = this.files.get(id)!;
    const project = this.findProject(id);
    if (text === file.baseText) {
      this.setUnreadable(id, undefined);
      return true;
    }
    const parsed = parseProjectDocument(text);
    if (parsed.kind === 'unreadable') {
      this.setUnreadable(id, parsed.error);
      return false;
    }
    this.setUnreadable(id, undefined);
    const versions = file.versions.map((version) => version.data);
    file.versions = [];
    if (parsed.kind === 'none') {
      // No file (or an empty one): what this window holds stays, and nothing is taken as deleted.
      file.base = null;
      file.baseText = text;
      return true;
    }
    const onDisk = parsed.data;
    const unsaved = file.changes !== file.savedChanges;
    const base = versions.length > 1 && versions.at(-1) === file.base ? baseOfOutsideWrite(versions, onDisk) : file.base;
    // A writer that did not see this window's latest saves: what they brought is merged back in.
    const stale = base !== file.base;
    if (project) {
      const next = unsaved || stale ? mergeProjectData(base ?? EMPTY_DATA, dataOf(project), onDisk, this.clock) : onDisk;
      if (!jsonEqual(dataOf(project), next)) this.replaceData(id, next);
      // The file lacks what the merge brought back: it is written again.
      if (stale && !unsaved && !jsonEqual(next, onDisk)) file.changes++;
    }
    file.base = onDisk;
    file.baseText = text;
    return true;
  }

  private async save(id: string): Promise<void> {
    const file = this.files.get(id)!;
    for (let attempt = 0; attempt < SAVE_ATTEMPTS; attempt++) {
      if (file.unreadable) return;
      let onDisk: string;
      try {
        onDisk = await loadProjectData(file.path);
      } catch (error) {
        this.setUnreadable(id, String(error));
        return;
      }
      if (!this.takeIn(id, onDisk)) return;
      const project = this.findProject(id);
      if (!project) return;
      const text = serializeProjectData(project);
      const changes = file.changes;
      if (text === onDisk) {
        file.savedChanges = changes;
        return;
      }
      this.raiseOwnWriteFlag();
      try {
        await saveProjectData(file.path, text, onDisk);
      } catch (error) {
        if (error === PROJECT_CHANGED_ON_DISK) continue;
        console.error('[Store] save_project_data failed:', error);
        return;
      }
      // Unless a reload took in a newer file meanwhile, the file now holds this text.
      if (file.baseText === onDisk) {
        const data = (parseProjectDocument(text) as { data: ProjectData }).data;
        this.rememberSave(file, onDisk.length, data, text.length);
        file.base = data;
        file.baseText = text;
      }
      file.savedChanges = changes;
      return;
    }
    console.error('[Store] project.json kept changing while saving; trying again later');
    this.scheduleSave(id);
  }

  /** Adds a save of this window to the versions that merges of outside writes may start from. */
  private rememberSave(file: FileState, beforeChars: number, data: ProjectData, chars: number): void {
    if (file.versions.length === 0) file.versions.push({ data: file.base ?? EMPTY_DATA, chars: beforeChars });
    file.versions.push({ data, chars });
    let total = file.versions.reduce((sum, version) => sum + version.chars, 0);
    while (file.versions.length > 2 && (file.versions.length > VERSIONS_KEPT || total > VERSION_CHARS_KEPT)) {
      total -= file.versions.shift()!.chars;
    }
  }

  /** Prepares the folder of a new project and writes its first document when it has none. */
  private async prepareFolder(project: Project): Promise<void> {
    try {
      await initProjectDir(project.path);
    } catch (error) {
      console.error('[Store] init_project_dir failed:', error);
    }
    const file = this.fileOf(project);
    try {
      if ((await loadProjectData(project.path)) !== 'null') return;
      const text = serializeProjectData({ phases: project.phases, items: [], notes: [], chatMessages: [] });
      await saveProjectData(project.path, text, 'null');
      file.base = (parseProjectDocument(text) as { data: ProjectData }).data;
      file.baseText = text;
      file.versions = [];
    } catch (error) {
      console.error('[Store] could not write the first project.json:', error);
    }
  }

  private async readList(): Promise<void> {
    let entries: ProjectEntry[] = [];
    try {
      const doc = parseSettingsDocument(await loadAppSettings());
      if (doc) entries = listEntries(doc);
    } catch (error) {
      console.error('[Store] load_app_settings failed:', error);
    }
    this.listBase = entries;
    const known = new Set(this.projects.map((p) => p.id));
    const read = entries
      .filter((entry) => !known.has(entry.id))
      .map((entry): Project => ({ ...entry, createdAt: '', phases: [], items: [], notes: [] }));
    this.projects = [...read, ...this.projects];
    this.loaded = true;
    this.publish();
    if (this.activeProjectId !== null) this.loadActive();
  }

  private scheduleListSave(): void {
    clearTimeout(this.listTimer);
    this.listTimer = setTimeout(() => {
      this.listTimer = undefined;
      this.listSaving = this.saveList();
    }, SAVE_DELAY_MS);
  }

  private async saveList(): Promise<void> {
    let written: ProjectEntry[] | undefined;
    await this.updateSettings((doc) => {
      const stored = listEntries(doc);
      const merged = mergeProjectList(this.listBase, this.projects.map(entryOf), stored, this.activeProjectId ?? undefined);
      doc.projects = merged;
      // Until the write is confirmed, the file is known to hold `stored`.
      this.listBase = stored;
      written = merged;
      this.takeInList(merged);
    });
    if (!written) return;
    // The queue does not say whether the write succeeded; the file does. Had it failed, taking the
    // merged list as the base would make this window's additions look removed by another window.
    try {
      const doc = parseSettingsDocument(await loadAppSettings());
      if (doc && jsonEqual(listEntries(doc), written)) this.listBase = written;
    } catch (error) {
      console.error('[Store] load_app_settings failed:', error);
    }
  }

  /** Follows the merged list: entries of other windows join, entries they removed leave. */
  private takeInList(merged: ProjectEntry[]): void {
    const current = new Map(this.projects.map((p) => [p.id, p]));
    const next = merged.map((entry): Project => {
      const project = current.get(entry.id);
      return project ? withData({ ...entry, createdAt: project.createdAt } as Project, project) : { ...entry, createdAt: '', ...EMPTY_DATA };
    });
    if (jsonEqual(merged, this.projects.map(entryOf))) return;
    this.projects = next;
    this.publish();
  }
}
