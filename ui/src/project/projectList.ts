// The project list of a window, kept in settings.json under `projects`: read once at start, written
// after a short delay, and merged with what other windows wrote meanwhile. Also how the project
// picker groups the list.
import { loadAppSettings } from '../lib/commands';
import { parseSettingsDocument } from '../shell/settings/schema';
import type { DocumentEdit } from '../shell/settings/settingsDocument';
import { entryOf, jsonEqual, mergeProjectList } from './merge';
import { SAVE_DELAY_MS } from './projectFiles';
import type { Project, ProjectEntry } from './types';

const RECENT_LIMIT = 5;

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

const byName = (a: Project, b: Project) => a.name.localeCompare(b.name);

/** The picker's groups: favourites by name, at most five recent by last use, the rest by name. */
export function groupProjects(projects: readonly Project[]) {
  const favoriteProjects = projects.filter((p) => p.favorite === true).sort(byName);
  const recentProjects = projects
    .filter((p) => p.favorite !== true && p.lastOpenedAt)
    .sort((a, b) => (a.lastOpenedAt! < b.lastOpenedAt! ? 1 : a.lastOpenedAt! > b.lastOpenedAt! ? -1 : 0))
    .slice(0, RECENT_LIMIT);
  const shown = new Set([...favoriteProjects, ...recentProjects]);
  const otherProjects = projects.filter((p) => !shown.has(p)).sort(byName);
  return { favoriteProjects, recentProjects, otherProjects };
}

export class ProjectListSync {
  /** The list as this window last read it from settings.json: the base of list merges. */
  private base: ProjectEntry[] = [];
  private timer: ReturnType<typeof setTimeout> | undefined;
  private saving: Promise<void> = Promise.resolve();

  /**
   * `current` gives this window's list and its active project; `takeIn` gets the merged list
   * whenever a save merged in what other windows wrote.
   */
  constructor(
    private readonly updateSettings: (edit: DocumentEdit) => Promise<void>,
    private readonly current: () => { entries: ProjectEntry[]; activeProjectId: string | null },
    private readonly takeIn: (merged: ProjectEntry[]) => void,
  ) {}

  /** Reads the list from settings.json; empty when it cannot be read. */
  async read(): Promise<ProjectEntry[]> {
    let entries: ProjectEntry[] = [];
    try {
      const doc = parseSettingsDocument(await loadAppSettings());
      if (doc) entries = listEntries(doc);
    } catch (error) {
      console.error('[Store] load_app_settings failed:', error);
    }
    this.base = entries;
    return entries;
  }

  /** Resolves when the save in progress, if any, has finished. */
  idle(): Promise<void> {
    return this.saving;
  }

  /** Writes the list after the delay, cancelling a save already scheduled. */
  schedule(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.saving = this.save();
    }, SAVE_DELAY_MS);
  }

  /** Starts writing a scheduled save now instead of after the delay. */
  flush(): void {
    if (this.timer === undefined) return;
    clearTimeout(this.timer);
    this.timer = undefined;
    this.saving = this.save();
  }

  private async save(): Promise<void> {
    let written: ProjectEntry[] | undefined;
    await this.updateSettings((doc) => {
      const stored = listEntries(doc);
      const { entries, activeProjectId } = this.current();
      const merged = mergeProjectList(this.base, entries, stored, activeProjectId ?? undefined);
      doc.projects = merged;
      // Until the write is confirmed, the file is known to hold `stored`.
      this.base = stored;
      written = merged;
      this.takeIn(merged);
    });
    if (!written) return;
    // The queue does not say whether the write succeeded; the file does. Had it failed, taking the
    // merged list as the base would make this window's additions look removed by another window.
    try {
      const doc = parseSettingsDocument(await loadAppSettings());
      if (doc && jsonEqual(listEntries(doc), written)) this.base = written;
    } catch (error) {
      console.error('[Store] load_app_settings failed:', error);
    }
  }
}
