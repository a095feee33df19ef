// The project store of one window: the project list (kept in settings.json, projectList.ts) and the
// data of the active project (kept in its project.json, projectFiles.ts), with the edit methods of
// projectEdits.ts. The views see one snapshot and these methods; changes are written after a short
// delay, and what another window or program wrote meanwhile is merged in first, never overwritten.
import { listen } from '../lib/events';
import { Listeners } from '../lib/listeners';
import { updateSettingsDocument, type DocumentEdit } from '../shell/settings/settingsDocument';
import { systemClock, type Clock } from './ids';
import { entryOf, jsonEqual } from './merge';
import { dataOf, EMPTY_DATA } from './projectDocument';
import { ProjectEdits } from './projectEdits';
import { ProjectFiles } from './projectFiles';
import { groupProjects, ProjectListSync } from './projectList';
import type { Project, ProjectData, ProjectEntry } from './types';

export { OWN_WRITE_MS, RECHECK_MS, SAVE_DELAY_MS } from './projectFiles';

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

/** The project with its data keys replaced by `data`'s. */
function withData(project: Project, data: ProjectData): Project {
  const { id, name, path, favorite, lastOpenedAt, createdAt } = project;
  const entry = entryOf({ id, name, path, favorite, lastOpenedAt });
  return { ...entry, createdAt, ...dataOf(data) } as Project;
}

function snapshotOf(
  projects: readonly Project[],
  activeProjectId: string | null,
  loaded: boolean,
  errors: ReadonlyMap<string, string>,
): ProjectStoreSnapshot {
  const activeProject = projects.find((p) => p.id === activeProjectId) ?? null;
  return {
    projects,
    activeProjectId,
    loaded,
    activeProject,
    ...groupProjects(projects),
    activeDataError: (activeProject && errors.get(activeProject.id)) ?? null,
  };
}

export class ProjectStore extends ProjectEdits {
  private projects: Project[] = [];
  private activeProjectId: string | null = null;
  private loaded = false;
  private snapshot: ProjectStoreSnapshot = snapshotOf([], null, false, new Map());
  private readonly listeners = new Listeners();
  protected readonly clock: Clock;
  private readonly list: ProjectListSync;
  private readonly files: ProjectFiles;
  /** Projects removed from the list whose last changes are still being written. */
  private readonly removed = new Map<string, Project>();
  private readonly errors = new Map<string, string>();
  private started: Promise<void> | undefined;

  constructor(options: ProjectStoreOptions = {}) {
    super();
    this.clock = options.clock ?? systemClock;
    this.list = new ProjectListSync(
      options.updateSettings ?? updateSettingsDocument,
      () => ({ entries: this.projects.map(entryOf), activeProjectId: this.activeProjectId }),
      (merged) => this.takeInList(merged),
    );
    this.files = new ProjectFiles({
      clock: this.clock,
      findProject: (id) => this.projects.find((p) => p.id === id) ?? this.removed.get(id),
      activeProjectAt: (path) => {
        const project = this.projects.find((p) => p.path === path);
        return project && project.id === this.activeProjectId ? project : undefined;
      },
      replaceData: (id, data) => this.replaceData(id, data),
      setDataError: (id, error) => {
        if (error === undefined) this.errors.delete(id);
        else this.errors.set(id, error);
        this.publish();
      },
    });
  }

  readonly getSnapshot = (): ProjectStoreSnapshot => this.snapshot;

  readonly subscribe = this.listeners.subscribe;

  /** Listens for saves of project data and reads the project list once; returns the function that stops listening. */
  attach(): () => void {
    let stop = () => {};
    try {
      stop = listen('project-data-changed', this.files.onDataChanged);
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
    await Promise.all([this.list.idle(), this.files.idle()]);
  }

  /** Writes every pending change now instead of after the delay. */
  async flush(): Promise<void> {
    this.files.flush();
    this.list.flush();
    await this.idle();
  }

  // ---- the list

  readonly setActiveProjectId = (id: string | null): void => {
    const changed = id !== this.activeProjectId;
    this.activeProjectId = id;
    if (id !== null && this.projects.some((p) => p.id === id)) {
      const lastOpenedAt = this.clock.now();
      this.projects = this.projects.map((p) => (p.id === id ? { ...p, lastOpenedAt } : p));
      this.list.schedule();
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
    this.list.schedule();
    this.activeProjectId = project.id;
    this.publish();
    if (this.loaded) this.loadActive();
    this.files.prepareFolder(project);
    return project;
  };

  readonly deleteProject = (id: string): void => {
    const project = this.projects.find((p) => p.id === id);
    if (!project) return;
    // A change made just before the removal still reaches the project's file.
    const saving = this.files.flushOne(id);
    if (saving) {
      this.removed.set(id, project);
      void saving.finally(() => this.removed.delete(id));
    }
    this.projects = this.projects.filter((p) => p.id !== id);
    if (this.activeProjectId === id) this.activeProjectId = null;
    this.list.schedule();
    this.publish();
  };

  readonly toggleFavorite = (id: string): void => {
    this.projects = this.projects.map((p) => (p.id === id ? { ...p, favorite: !p.favorite } : p));
    this.list.schedule();
    this.publish();
  };

  // ---- the data of the active project

  /**
   * For an active project whose project.json cannot be used: keeps a copy of the file beside it,
   * then starts the project from empty data. Answers the copy's file name; a failure leaves
   * everything as it was and rejects with the host's error.
   */
  readonly backUpAndResetData = async (): Promise<string | null> => {
    const project = this.activeProject();
    if (!project || !this.files.isUnreadable(project.id)) return null;
    // The user chose to replace the file, and its copy exists: no expectation about its content.
    const empty = (): ProjectData => ({ phases: [], items: [], notes: [], chatMessages: [] });
    return this.files.replaceUnusable(project, empty, true, '');
  };

  /**
   * For an active project whose project.json became unusable while this window held its data:
   * keeps a copy of the broken file beside it, then writes this window's data back. Answers the
   * copy's file name; a failure leaves everything as it was and rejects with the host's error.
   */
  readonly restoreWindowCopy = async (): Promise<string | null> => {
    const project = this.activeProject();
    if (!project || !this.files.isUnreadable(project.id)) return null;
    const held = () => dataOf(this.projects.find((p) => p.id === project.id) ?? this.removed.get(project.id) ?? project);
    return this.files.replaceUnusable(project, held, false, " and replaced by this window's data");
  };

  protected change(mutate: (data: ProjectData) => ProjectData): void {
    const project = this.activeProject();
    if (!project) return;
    this.files.change(project, () => this.replaceData(project.id, mutate(dataOf(project))));
  }

  // ---- internals

  private activeProject(): Project | undefined {
    return this.projects.find((p) => p.id === this.activeProjectId);
  }

  private publish(): void {
    this.snapshot = snapshotOf(this.projects, this.activeProjectId, this.loaded, this.errors);
    this.listeners.notify();
  }

  private replaceData(id: string, data: ProjectData): void {
    const removed = this.removed.get(id);
    if (removed) this.removed.set(id, withData(removed, data));
    this.projects = this.projects.map((p) => (p.id === id ? withData(p, data) : p));
    this.publish();
  }

  private loadActive(): void {
    const project = this.activeProject();
    if (project) this.files.load(project);
  }

  private async readList(): Promise<void> {
    const entries = await this.list.read();
    const known = new Set(this.projects.map((p) => p.id));
    const read = entries
      .filter((entry) => !known.has(entry.id))
      .map((entry): Project => ({ ...entry, createdAt: '', phases: [], items: [], notes: [] }));
    this.projects = [...read, ...this.projects];
    this.loaded = true;
    this.publish();
    if (this.activeProjectId !== null) this.loadActive();
  }

  /** Follows the merged list: entries of other windows join, entries they removed leave. */
  private takeInList(merged: ProjectEntry[]): void {
    const current = new Map(this.projects.map((p) => [p.id, p]));
    const next = merged.map((entry): Project => {
      const project = current.get(entry.id);
      return project
        ? withData({ ...entry, createdAt: project.createdAt } as Project, project)
        : { ...entry, createdAt: '', ...EMPTY_DATA };
    });
    if (jsonEqual(merged, this.projects.map(entryOf))) return;
    this.projects = next;
    this.publish();
  }
}
