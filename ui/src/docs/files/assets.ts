// The project's imported files: reading the list, importing by absolute path, and the window-wide
// caches of thumbnails and PDF scroll positions.
import { useCallback, useEffect, useRef, useState } from 'react';
import { listAssets, readFileBytes, saveAsset } from '../../lib/commands';
import { imageContentType } from '../../lib/fileTypes';
import { baseName, parseAssetList, type AssetRecord } from './fileList';

/** The text of a failed host call (the host rejects with a string). */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * The asset list of the project, read again on demand; a failed read keeps the previous list. Reads
 * may overlap (imports side by side each read the list): only the answer to the latest read is
 * shown, so an older list that arrives late never replaces a newer one.
 */
export function useAssetList(projectPath: string | null): { files: AssetRecord[]; reload: () => Promise<void> } {
  const [files, setFiles] = useState<AssetRecord[]>([]);
  const path = useRef(projectPath);
  path.current = projectPath;
  const latestRead = useRef(0);
  const reload = useCallback(async () => {
    const read = ++latestRead.current;
    const asked = path.current;
    if (!asked) {
      setFiles([]);
      return;
    }
    try {
      const parsed = parseAssetList(await listAssets(asked));
      // An answer to an older read, or for a project that is no longer shown, is dropped.
      if (parsed && read === latestRead.current && path.current === asked) setFiles(parsed);
    } catch (error) {
      console.error('[Docs] list_assets failed:', error);
    }
  }, []);
  useEffect(() => {
    setFiles([]);
    void reload();
  }, [projectPath, reload]);
  return { files, reload };
}

/** Copies one file into the asset folder; answers its project-relative path. */
export async function importFile(projectPath: string, absolutePath: string): Promise<string> {
  const bytes = await readFileBytes(absolutePath);
  return saveAsset(projectPath, baseName(absolutePath), bytes);
}

export interface ImportFailure {
  path: string;
  error: string;
}

/**
 * Imports the distinct paths one after another; a failure ends the batch (the files after it are
 * not imported). `onImported` runs after each stored file.
 */
export async function importInTurn(
  projectPath: string,
  paths: readonly string[],
  onImported: (storedPath: string, absolutePath: string) => void | Promise<void>,
): Promise<ImportFailure | null> {
  for (const path of new Set(paths)) {
    try {
      await onImported(await importFile(projectPath, path), path);
    } catch (error) {
      return { path, error: errorText(error) };
    }
  }
  return null;
}

/** Imports the distinct paths side by side; a failed one does not stop the others. */
export async function importSideBySide(
  projectPath: string,
  paths: readonly string[],
  onImported: (storedPath: string, absolutePath: string) => void | Promise<void>,
): Promise<ImportFailure[]> {
  const results = await Promise.all(
    [...new Set(paths)].map(async (path): Promise<ImportFailure | null> => {
      try {
        await onImported(await importFile(projectPath, path), path);
        return null;
      } catch (error) {
        return { path, error: errorText(error) };
      }
    }),
  );
  return results.filter((result): result is ImportFailure => result !== null);
}

const thumbnails = new Map<string, string>();
const pending = new Set<string>();

/** The cached thumbnail of an image by absolute path, or undefined. */
export const cachedThumbnail = (absolutePath: string) => thumbnails.get(absolutePath);

/**
 * Reads the image once per window and caches it; `onReady` runs when a new thumbnail is there. A
 * failed read caches nothing, so the icon stays.
 */
export function loadThumbnail(absolutePath: string, ext: string, onReady: () => void): void {
  if (thumbnails.has(absolutePath) || pending.has(absolutePath)) return;
  pending.add(absolutePath);
  let call: Promise<number[]>;
  try {
    call = readFileBytes(absolutePath);
  } catch {
    pending.delete(absolutePath);
    return;
  }
  call.then(
    (bytes) => {
      pending.delete(absolutePath);
      thumbnails.set(absolutePath, URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: imageContentType(ext) })));
      onReady();
    },
    () => pending.delete(absolutePath),
  );
}

/** Scroll positions of previewed PDFs by stored name, for the life of the window. */
export const pdfScrollPositions = new Map<string, number>();
