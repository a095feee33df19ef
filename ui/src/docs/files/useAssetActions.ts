// What the Docs view does with the project's files: imports from the dialog, pasted images, renames
// and deletes. The list is read again after each.
import { deleteAsset, renameAsset, saveAsset } from '../../lib/commands';
import { openDialog } from '../../lib/dialog';
import { useTranslate } from '../../shell/i18n';
import { errorText, importInTurn, type ImportFailure } from './assets';
import { baseName, IMPORT_FILTERS, type AssetRecord } from './fileList';

export interface AssetActionOptions {
  projectPath: string | null;
  reload(): Promise<void>;
  /** Puts a reference to a stored file into the open document. */
  insertReference(storedPath: string, name: string): void;
  reportFailure(failure: ImportFailure): void;
  /** A file was deleted (or was not there any more). */
  onDeleted(name: string): void;
}

export function useAssetActions({ projectPath, reload, insertReference, reportFailure, onDeleted }: AssetActionOptions) {
  const t = useTranslate();

  /** Imports the files chosen in the dialog in turn; `embed` takes images only and references each. */
  const importFromDialog = async (embed: boolean) => {
    if (!projectPath) return;
    let answer: string | string[] | null;
    try {
      answer = await openDialog({
        multiple: true,
        filters: embed
          ? [{ name: t('notes.images'), extensions: IMPORT_FILTERS.images }]
          : [
              { name: t('notes.images'), extensions: IMPORT_FILTERS.images },
              { name: 'PDF', extensions: IMPORT_FILTERS.pdf },
              { name: 'Code', extensions: IMPORT_FILTERS.code },
              { name: t('notes.allFiles'), extensions: IMPORT_FILTERS.all },
            ],
      });
    } catch (error) {
      console.error('[Docs] the file dialog failed:', error);
      return;
    }
    if (answer === null) return;
    const paths = Array.isArray(answer) ? answer : [answer];
    const failure = await importInTurn(projectPath, paths, async (stored, absolute) => {
      if (embed) insertReference(stored, baseName(absolute));
      await reload();
    });
    if (failure) reportFailure(failure);
  };

  const pasteImage = async (file: File) => {
    if (!projectPath) return;
    const name = file.name || 'image.png';
    try {
      const bytes = Array.from(new Uint8Array(await file.arrayBuffer()));
      const stored = await saveAsset(projectPath, name, bytes);
      insertReference(stored, name);
      await reload();
    } catch (error) {
      reportFailure({ path: name, error: errorText(error) });
    }
  };

  /** Deletes the files by stored name; one that could not be deleted stays listed. */
  const deleteFiles = async (names: readonly string[]) => {
    if (!projectPath) return;
    for (const name of names) {
      try {
        await deleteAsset(projectPath, name);
      } catch {
        // The list read afterwards shows what is there.
      }
      onDeleted(name);
    }
    await reload();
  };

  const renameFile = async (file: AssetRecord, displayName: string) => {
    if (!projectPath) return;
    try {
      await renameAsset(projectPath, file.name, displayName);
    } catch {
      // A failed rename is ignored; the list shows what is there.
    }
    await reload();
  };

  return { importFromDialog, pasteImage, deleteFiles, renameFile };
}
