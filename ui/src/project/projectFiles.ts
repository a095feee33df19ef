// Keeps each project's project.json in step with what a window holds: loads it, writes changes
// after a short delay, and merges in what another window or program wrote meanwhile instead of
// overwriting it. Loads and saves of one project run one after another.
import { backupProjectData, initProjectDir, loadProjectData, PROJECT_CHANGED_ON_DISK, saveProjectData } from '../lib/commands';
import type { Clock } from './ids';
import { baseOfOutsideWrite, jsonEqual, mergeProjectData } from './merge';
import { dataOf, EMPTY_DATA, parseProjectDocument, serializeProjectData } from './projectDocument';
import type { Project, ProjectData, ProjectEntry } from './types';

/** Changes within this time are written together. */
export const SAVE_DELAY_MS = 300;
/** How long after issuing a save this window ignores "project-data-changed". */
export const OWN_WRITE_MS = 500;
/**
 * A program that writes the file in place (truncate, then write) leaves it empty or cut short for a
 * moment; a read in that moment is not a broken file. Text that cannot be used is read again after
 * this long, and the file counts as unusable only when the second read gives the same.
 */
export const RECHECK_MS = 50;
/** Saves refused because the file kept changing are retried this often before waiting for the next change. */
const SAVE_ATTEMPTS = 5;
/** How many of its own saves in a row, and how much of their text, a window remembers for merges. */
const VERSIONS_KEPT = 100;
const VERSION_CHARS_KEPT = 4_000_000;

/** What the file sync needs of the store that holds the projects. */
export interface ProjectFilesOwner {
  readonly clock: Clock;
  /** The project with this id, also one removed from the list whose last changes are being written. */
  findProject(id: string): Project | undefined;
  /** The active project, when its path is exactly `path`. */
  activeProjectAt(path: string): Project | undefined;
  replaceData(id: string, data: ProjectData): void;
  /** Why the project's file cannot be used, or undefined once it can. */
  setDataError(id: string, error: string | undefined): void;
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
  /** Unusable text (or a load error) seen once and being read again, before the file counts as unusable. */
  suspect: string | undefined;
  /**
   * Since the file last changed from outside: what it held then, followed by each save of this
   * window, oldest first; the last one is `base`. Empty until this window's first save after that.
   */
  versions: { data: ProjectData; chars: number }[];
}

const parsedData = (text: string) => (parseProjectDocument(text) as { data: ProjectData }).data;

export class ProjectFiles {
  private readonly files = new Map<string, FileState>();
  private ownWrite = false;
  /** Events that arrived while the own-write flag was set; looked at again once it falls. */
  private readonly missedEvents = new Set<string>();

  constructor(private readonly owner: ProjectFilesOwner) {}

  /** Resolves when every load and save queued so far has finished (pending timers not included). */
  idle(): Promise<unknown> {
    return Promise.all([...this.files.values()].map((file) => file.queue));
  }

  /** Starts writing every pending change now instead of after the delay. */
  flush(): void {
    for (const id of this.files.keys()) this.flushOne(id);
  }

  /** Starts writing the project's pending change now; the write, or undefined when none was pending. */
  flushOne(id: string): Promise<void> | undefined {
    const file = this.files.get(id);
    if (file?.timer === undefined) return undefined;
    clearTimeout(file.timer);
    file.timer = undefined;
    return this.enqueue(id, () => this.save(id));
  }

  /** Loads the project's file, as when the project is opened. */
  load(project: ProjectEntry): void {
    if (project.path) this.reload(project);
  }

  /** The host's "project-data-changed" for this path. */
  readonly onDataChanged = (path: string): void => {
    if (this.ownWrite) {
      this.missedEvents.add(path);
      return;
    }
    const project = this.owner.activeProjectAt(path);
    if (project) this.reload(project);
  };

  /**
   * Applies a change of this window to the project's data and schedules its save. Refused while the
   * project's file cannot be used: the change would replace the file, and the views show why instead.
   */
  change(project: ProjectEntry, apply: () => void): void {
    const file = this.fileOf(project);
    if (file.unreadable) return;
    apply();
    file.changes++;
    this.scheduleSave(project.id);
  }

  /** Whether the project's file cannot be used. */
  isUnreadable(id: string): boolean {
    return this.files.get(id)?.unreadable !== undefined;
  }

  /**
   * Replaces the project's unusable file with `data` (taken when the write runs) after keeping a copy
   * of the file beside it, and shows those data when `show` says so. Answers the copy's file name; a
   * failure leaves everything as it was and rejects with the host's error.
   */
  replaceUnusable(project: ProjectEntry, data: () => ProjectData, show: boolean, logged: string): Promise<string> {
    const file = this.fileOf(project);
    return this.enqueue(project.id, async () => {
      const copy = await backupProjectData(file.path);
      const written = data();
      const text = serializeProjectData(written);
      this.raiseOwnWriteFlag();
      // The broken file is kept in its copy; the new text replaces it whatever it holds now.
      await saveProjectData(file.path, text);
      console.info(`[Store] the unusable project.json of ${file.path} was kept as ${copy}${logged}`);
      file.base = show ? written : parsedData(text);
      file.baseText = text;
      file.versions = [];
      file.savedChanges = file.changes;
      this.setUnreadable(project.id, undefined);
      if (show) this.owner.replaceData(project.id, written);
      return copy;
    });
  }

  /** Prepares the folder of a new project and writes its first document when it has none. */
  prepareFolder(project: Project): void {
    const file = this.fileOf(project);
    void this.enqueue(project.id, async () => {
      try {
        await initProjectDir(project.path);
      } catch (error) {
        console.error('[Store] init_project_dir failed:', error);
      }
      try {
        if ((await loadProjectData(project.path)) !== 'null') return;
        const text = serializeProjectData({ phases: project.phases, items: [], notes: [], chatMessages: [] });
        await saveProjectData(project.path, text, 'null');
        file.base = parsedData(text);
        file.baseText = text;
        file.versions = [];
      } catch (error) {
        console.error('[Store] could not write the first project.json:', error);
      }
    });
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
        suspect: undefined,
        versions: [],
      };
      this.files.set(project.id, file);
    }
    return file;
  }

  private reload(project: ProjectEntry): void {
    this.fileOf(project);
    void this.enqueue(project.id, () => this.loadNow(project.id));
  }

  private enqueue<T>(id: string, task: () => Promise<T>): Promise<T> {
    const file = this.files.get(id)!;
    const run = file.queue.then(task);
    file.queue = run.catch((error) => console.error('[Store]', error));
    return run;
  }

  /** The file gave unusable text or a load error: it counts as unusable when a second read gives the same. */
  private unusable(id: string, seen: string, error: string): void {
    if (!this.firstSight(id, seen)) this.setUnreadable(id, error);
  }

  /** True, and a second read scheduled, when `seen` is new; false when the last read gave it too. */
  private firstSight(id: string, seen: string): boolean {
    const file = this.files.get(id)!;
    if (file.suspect === seen) return false;
    file.suspect = seen;
    setTimeout(() => {
      const project = this.owner.findProject(id);
      if (project && this.files.get(id) === file) this.reload(project);
    }, RECHECK_MS);
    return true;
  }

  private setUnreadable(id: string, error: string | undefined): void {
    const file = this.files.get(id)!;
    if (file.unreadable === error) return;
    file.unreadable = error;
    if (error !== undefined) console.error(`[Store] project.json of ${file.path} cannot be used and is not saved:`, error);
    this.owner.setDataError(id, error);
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

  private async loadNow(id: string): Promise<void> {
    const file = this.files.get(id)!;
    let text: string;
    try {
      text = await loadProjectData(file.path);
    } catch (error) {
      this.unusable(id, String(error), String(error));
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
    const project = this.owner.findProject(id);
    if (text === file.baseText) {
      file.suspect = undefined;
      this.setUnreadable(id, undefined);
      return true;
    }
    const parsed = parseProjectDocument(text);
    if (parsed.kind === 'unreadable') {
      this.unusable(id, text, parsed.error);
      return false;
    }
    if (parsed.kind === 'none' && text.trim() === '' && this.firstSight(id, text)) return false;
    file.suspect = undefined;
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
      const next = unsaved || stale ? mergeProjectData(base ?? EMPTY_DATA, dataOf(project), onDisk, this.owner.clock) : onDisk;
      if (!jsonEqual(dataOf(project), next)) this.owner.replaceData(id, next);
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
        this.unusable(id, String(error), String(error));
        return;
      }
      if (!this.takeIn(id, onDisk)) return;
      const project = this.owner.findProject(id);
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
        const data = parsedData(text);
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
}
