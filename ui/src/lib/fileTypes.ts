// File types by extension: which files are images, and the content type a file's bytes are shown as.

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'];

const CONTENT_TYPES = new Map([
  ['png', 'image/png'],
  ['jpg', 'image/jpeg'],
  ['jpeg', 'image/jpeg'],
  ['gif', 'image/gif'],
  ['webp', 'image/webp'],
  ['svg', 'image/svg+xml'],
  ['pdf', 'application/pdf'],
]);

/** The last component of a slash-separated path. */
export const fileNameOf = (path: string): string => path.slice(path.lastIndexOf('/') + 1);

/** The text after the last full stop of the file name, in lower case; "" when there is none. */
export function extensionOf(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export const isImageExtension = (ext: string): boolean => IMAGE_EXTENSIONS.includes(ext.toLowerCase());

/** The content type of a file with the extension; one of an unknown type is plain bytes. */
export const contentType = (ext: string): string => CONTENT_TYPES.get(ext.toLowerCase()) ?? 'application/octet-stream';

/** The content type an image is shown as: a file of an unknown type is taken for PNG. */
export function imageContentType(ext: string): string {
  const type = contentType(ext);
  return type.startsWith('image/') ? type : 'image/png';
}
