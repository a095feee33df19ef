// Read-modify-write of settings.json. Every writer of the document in this window (the settings
// model, the project list) goes through one queue, so each update starts from the result of the
// previous one and no change is lost between two writers. Between windows, each save names the text
// it started from; when another window saved meanwhile, the host refuses and the update is applied
// again to the new document, so two windows changing different keys both land.
import { loadAppSettings, saveAppSettings, SETTINGS_CHANGED_ON_DISK } from '../../lib/commands';
import { isPlainObject, parseSettingsDocument, type SettingsDocument } from './schema';

/** Changes a loaded document in place. */
export type DocumentEdit = (doc: SettingsDocument) => void;

/** Sets the value at a path, creating (or replacing non-object) parents on the way. */
export function setAt(doc: SettingsDocument, path: readonly string[], value: unknown): void {
  let node = doc;
  for (const key of path.slice(0, -1)) {
    if (!isPlainObject(node[key])) defineOwn(node, key, {});
    node = node[key] as SettingsDocument;
  }
  defineOwn(node, path[path.length - 1], value);
}

/** Deletes the value at a path when it exists. */
export function removeAt(doc: SettingsDocument, path: readonly string[]): void {
  let node: unknown = doc;
  for (const key of path.slice(0, -1)) {
    if (!isPlainObject(node) || !Object.hasOwn(node, key)) return;
    node = node[key];
  }
  if (isPlainObject(node)) delete node[path[path.length - 1]];
}

// A key such as "__proto__" (a provider id is caller data) must become an ordinary own property.
function defineOwn(target: SettingsDocument, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

/**
 * A save that another window's save overtook is applied again to the newer document, after a short
 * random pause so that two windows saving in step fall out of step, at most this many times.
 */
const MAX_ATTEMPTS = 30;
const MAX_RETRY_PAUSE_MS = 200;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface Pending {
  edit: DocumentEdit;
  done: () => void;
}

export class SettingsDocumentQueue {
  private pending: Pending[] = [];
  private running: Promise<void> | undefined;

  /**
   * Queues one update: load the current document, apply `edit`, write it back with two-space
   * indentation. Updates queued while a save is under way are written together by the next save, in
   * the order they were queued, so a burst of changes (a word typed key by key) costs one or two
   * saves instead of one per key. Resolves once the update has been written or dropped; it never
   * rejects.
   */
  update(edit: DocumentEdit): Promise<void> {
    return new Promise((done) => {
      this.pending.push({ edit, done });
      this.running ??= this.drain();
    });
  }

  /** Resolves when every update queued so far (and any queued meanwhile) has finished. */
  async idle(): Promise<void> {
    while (this.running) await this.running;
  }

  private async drain(): Promise<void> {
    while (this.pending.length > 0) {
      const batch = this.pending.splice(0);
      await this.apply(batch.map((item) => item.edit));
      for (const item of batch) item.done();
    }
    this.running = undefined;
  }

  private async apply(edits: DocumentEdit[]): Promise<void> {
    for (let attempt = 1; attempt <= MAX_ATTEMPTS; attempt++) {
      if (attempt > 1) await pause(Math.random() * Math.min(MAX_RETRY_PAUSE_MS, 10 * attempt));
      let text: string;
      try {
        text = await loadAppSettings();
      } catch (error) {
        console.warn('[Settings] could not read the settings:', error);
        return;
      }
      const doc = parseSettingsDocument(text);
      if (!doc) {
        // A damaged file is left as it is; the change stays in memory only.
        console.warn('[Settings] the settings file is not a JSON object; it is left unchanged');
        return;
      }
      // Edits are written to be applied again to a newer document (they set keys, or merge). One that
      // fails is dropped without taking the others with it.
      let next = doc;
      for (const edit of edits) {
        const edited = structuredClone(next);
        try {
          edit(edited);
          next = edited;
        } catch (error) {
          console.warn('[Settings] a change could not be applied to the settings:', error);
        }
      }
      try {
        await saveAppSettings(JSON.stringify(next, null, 2), text);
        return;
      } catch (error) {
        if (error === SETTINGS_CHANGED_ON_DISK) continue;
        console.warn('[Settings] could not save the settings:', error);
        return;
      }
    }
    console.warn('[Settings] the settings file kept changing while saving; the change stays in memory only');
  }
}

/** The one queue of this window. */
export const settingsDocument = new SettingsDocumentQueue();

/** Queues an update of this window's settings document (used by every writer of settings.json). */
export const updateSettingsDocument = (edit: DocumentEdit) => settingsDocument.update(edit);
