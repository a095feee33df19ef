// For tests: a fake host with in-memory project data files and a settings file, answering the
// commands the project store uses the way the real host does.
import { FakeHost } from './fakeHost';
import { PROJECT_CHANGED_ON_DISK, SETTINGS_CHANGED_ON_DISK } from '../lib/commands';

/** A data file that cannot be read (for example, not UTF-8); loads fail with this error. */
export interface UnreadableFile {
  error: string;
}

export class FakeProjectHost {
  readonly host = new FakeHost();
  /** project.json by project path; absent means no file. */
  readonly files = new Map<string, string | UnreadableFile>();
  /** Backup copies by project path and file name. */
  readonly backups = new Map<string, string | UnreadableFile>();
  settingsText: string | null = null;
  /** Called after a load of project data has been answered, before the store can act on it. */
  afterLoad: ((path: string) => void) | undefined;
  failInit = false;

  constructor() {
    this.host
      .handle('load_app_settings', () => this.settingsText ?? 'null')
      .handle('save_app_settings', ({ data, expectedData }) => {
        if (expectedData !== null && expectedData !== undefined && expectedData !== (this.settingsText ?? 'null'))
          throw SETTINGS_CHANGED_ON_DISK;
        this.settingsText = data as string;
        return null;
      })
      .handle('init_project_dir', () => {
        if (this.failInit) throw 'Permission denied (os error 13)';
        return null;
      })
      .handle('load_project_data', ({ projectPath }) => {
        const path = projectPath as string;
        const file = this.files.get(path);
        if (typeof file === 'object') throw file.error;
        const text = file ?? 'null';
        // The answer is on its way; whatever happens now happens between the read and the store's use of it.
        queueMicrotask(() => this.afterLoad?.(path));
        return text;
      })
      .handle('save_project_data', ({ projectPath, data, expectedData }) => {
        const path = projectPath as string;
        if (expectedData !== null && expectedData !== undefined) {
          const file = this.files.get(path);
          if (typeof file === 'object') throw file.error;
          if ((file ?? 'null') !== expectedData) throw PROJECT_CHANGED_ON_DISK;
        }
        this.files.set(path, data as string);
        this.host.emit('project-data-changed', path);
        return null;
      })
      .handle('backup_project_data', ({ projectPath }) => {
        const path = projectPath as string;
        const file = this.files.get(path);
        if (file === undefined) throw 'No such file or directory (os error 2)';
        const name = `project.backup-${this.backups.size + 1}.json`;
        this.backups.set(`${path}/${name}`, file);
        return name;
      });
  }

  install(): () => void {
    return this.host.install();
  }

  /** Another program writes the file; the host's watcher announces it. */
  writeFromOutside(path: string, text: string | UnreadableFile): void {
    this.files.set(path, text);
    this.host.emit('project-data-changed', path);
  }

  document(path: string): Record<string, unknown> {
    const file = this.files.get(path);
    if (typeof file !== 'string') throw new Error(`no readable file for ${path}`);
    return JSON.parse(file) as Record<string, unknown>;
  }

  settings(): Record<string, unknown> {
    return JSON.parse(this.settingsText ?? '{}') as Record<string, unknown>;
  }

  savesOf(path: string): string[] {
    return this.host
      .callsOf('save_project_data')
      .filter((args) => args.projectPath === path)
      .map((args) => args.data as string);
  }
}
