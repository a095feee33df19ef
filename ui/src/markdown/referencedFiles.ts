// Files of the project's data folder that Markdown refers to: which targets are shown in place, and
// window-wide caches of what was read, by absolute path.
import { readFileBytes } from '../lib/commands';
import { extensionOf, imageContentType } from '../lib/fileTypes';
import { clearWebImages } from './remoteImages';

export const TEXT_EXTENSIONS = [
  'ts',
  'tsx',
  'js',
  'jsx',
  'py',
  'rs',
  'go',
  'java',
  'c',
  'cpp',
  'h',
  'hpp',
  'cs',
  'rb',
  'php',
  'swift',
  'kt',
  'sh',
  'bash',
  'zsh',
  'yaml',
  'yml',
  'toml',
  'json',
  'xml',
  'html',
  'css',
  'scss',
  'sql',
  'md',
  'txt',
  'env',
  'conf',
  'cfg',
];

const DATA_FOLDER = '.brindlewick/';

/**
 * The project file a Markdown target names, relative to the project folder, or null when the target
 * is an ordinary address. Only targets inside the data folder count, and none that climbs out of it.
 */
export function projectFileTarget(target: string | undefined | null): string | null {
  if (!target?.startsWith(DATA_FOLDER)) return null;
  let path = target;
  try {
    path = decodeURI(target);
  } catch {
    // A malformed escape: the target as written.
  }
  if (path.split('/').some((segment) => segment === '..')) return null;
  return path;
}

export const absolutePath = (projectPath: string, target: string) => `${projectPath}/${target}`;

// Reads are shared by every preview of the window; a failed read is not remembered, so a file that
// appears later is shown the next time.
interface Entry<T> {
  promise: Promise<T>;
  value?: T;
}
const images = new Map<string, Entry<string>>();
const texts = new Map<string, Entry<string>>();

function cached<T>(cache: Map<string, Entry<T>>, path: string, read: () => Promise<T>): Promise<T> {
  let entry = cache.get(path);
  if (!entry) {
    const created: Entry<T> = { promise: read() };
    created.promise.then(
      (value) => (created.value = value),
      () => cache.delete(path),
    );
    cache.set(path, created);
    entry = created;
  }
  return entry.promise;
}

/** A local address of the image's bytes. */
export function loadImage(path: string): Promise<string> {
  return cached(images, path, async () => {
    const bytes = await readFileBytes(path);
    return URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: imageContentType(extensionOf(path)) }));
  });
}

/** The file's text, decoded as UTF-8. */
export function loadText(path: string): Promise<string> {
  return cached(texts, path, async () => new TextDecoder().decode(new Uint8Array(await readFileBytes(path))));
}

/** What was already read for the path, so that a second preview shows it at once. */
export const cachedImage = (path: string): string | undefined => images.get(path)?.value;
export const cachedText = (path: string): string | undefined => texts.get(path)?.value;

/** For tests: forgets everything read so far. */
export function clearPreviewCaches(): void {
  images.clear();
  texts.clear();
  clearWebImages();
}
