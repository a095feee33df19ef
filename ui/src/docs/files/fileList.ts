// The Files tab's list: asset records as the host lists them, the shown order, size texts and the
// extension groups that decide icons and previews.

/** One imported file, as `list_assets` describes it. */
export interface AssetRecord {
  displayName: string;
  ext: string;
  name: string;
  path: string;
  size: number;
}

import { IMAGE_EXTENSIONS, isImageExtension } from '../../lib/fileTypes';

export type FileSort = 'date' | 'name' | 'type';

const CODE = ['ts', 'tsx', 'js', 'jsx', 'py', 'rs', 'go', 'java', 'swift', 'sh', 'json', 'yaml', 'toml', 'md', 'txt'];

export const isImage = isImageExtension;
export const isPdf = (ext: string) => ext.toLowerCase() === 'pdf';
export const isCode = (ext: string) => CODE.includes(ext.toLowerCase());

/** The four filters of the import dialog; the first and last carry translated names. */
export const IMPORT_FILTERS = {
  images: IMAGE_EXTENSIONS,
  pdf: ['pdf'],
  code: CODE,
  all: ['*'],
};

/** "1.0 MB" above a million bytes, else whole kilobytes ("0 KB" under 500 bytes). */
export function sizeText(size: number): string {
  if (size > 1_000_000) return `${(size / 1_000_000).toFixed(1)} MB`;
  return `${Math.round(size / 1000)} KB`;
}

export function parseAssetList(text: string): AssetRecord[] | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(value)) return null;
  return value
    .filter(
      (entry): entry is AssetRecord =>
        typeof entry === 'object' &&
        entry !== null &&
        typeof entry.name === 'string' &&
        typeof entry.displayName === 'string' &&
        typeof entry.path === 'string',
    )
    .map((entry) => ({ ...entry, ext: typeof entry.ext === 'string' ? entry.ext : '', size: Number(entry.size) || 0 }));
}

const collator = new Intl.Collator();

/** Filter by display name, sort, then favourites first (a stable move, keeping the sort within each part). */
export function shownFiles(
  files: readonly AssetRecord[],
  search: string,
  sort: FileSort,
  favorites: Readonly<Record<string, boolean>> | undefined,
): AssetRecord[] {
  const needle = search.toLowerCase();
  const shown = needle ? files.filter((file) => file.displayName.toLowerCase().includes(needle)) : [...files];
  if (sort === 'name') shown.sort((a, b) => collator.compare(a.displayName, b.displayName));
  if (sort === 'type') shown.sort((a, b) => collator.compare(a.ext, b.ext) || collator.compare(a.displayName, b.displayName));
  const favorite = (file: AssetRecord) => favorites?.[file.name] === true;
  return [...shown.filter(favorite), ...shown.filter((file) => !favorite(file))];
}

/** The reference the context menu's embed appends: by display name, with the stored name's path. */
export function embedReference(file: AssetRecord): string {
  return `${isImage(file.ext) ? '!' : ''}[${file.displayName}](.brindlewick/assets/${file.name})`;
}

/** The last component of an absolute path, or "file" when it has none. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1) || 'file';
}
