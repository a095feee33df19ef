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

/** Saves that another window's save overtook are tried again this often. */
const MAX_ATTEMPTS = 5;

export class SettingsDocumentQueue {
  private tail: Promise<void> = Promise.resolve();

  /**
   * Queues one update: load the current document, apply `edit`, write it back with two-space
   * indentation. Resolves once the update has been written or dropped; it never rejects.
   */
  update(edit: DocumentEdit): Promise<void> {
    const run = this.tail.then(() => this.apply(edit));
    this.tail = run;
    return run;
  }

  /** Resolves when every update queued so far (and any queued meanwhile) has finished. */
  async idle(): Promise<void> {
    let seen: Promise<void>;
    do {
      seen = this.tail;
      await seen;
    } while (seen !== this.tail);
  }

  private async apply(edit: DocumentEdit): Promise<void> {
    for (let attempt = 1; attempt <= MAX_ATTEMPTS; attempt++) {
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
      try {
        // Edits are written to be applied again to a newer document (they set keys, or merge).
        edit(doc);
        await saveAppSettings(JSON.stringify(doc, null, 2), text);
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
