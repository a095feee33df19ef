// For tests: a fake host whose settings commands read and write one in-memory settings file.
import { FakeHost } from './fakeHost';
import { SETTINGS_CHANGED_ON_DISK } from '../lib/commands';

export class FakeSettingsFile {
  readonly host = new FakeHost();
  /** Number of successful writes. */
  writes = 0;

  /** `text` is the file's content; null means there is no file. */
  constructor(public text: string | null = null) {
    this.host
      .handle('load_app_settings', async () => {
        // A turn of the event loop, so that overlapping read-modify-write cycles would interleave.
        await new Promise((resolve) => setTimeout(resolve, 0));
        return this.text ?? 'null';
      })
      .handle('save_app_settings', async ({ data, expectedData }) => {
        await new Promise((resolve) => setTimeout(resolve, 0));
        // As the host does: a save that names the text it read is refused when the file changed since.
        if (expectedData !== null && expectedData !== undefined && expectedData !== (this.text ?? 'null')) throw SETTINGS_CHANGED_ON_DISK;
        this.text = data as string;
        this.writes++;
        return null;
      });
  }

  static withDocument(doc: unknown): FakeSettingsFile {
    return new FakeSettingsFile(JSON.stringify(doc, null, 2));
  }

  document(): Record<string, unknown> {
    return JSON.parse(this.text ?? 'null') as Record<string, unknown>;
  }
}
