import { describe, expect, it } from 'vitest';
import { contentType, extensionOf, imageContentType, isImageExtension } from './fileTypes';

describe('file types', () => {
  it.each([
    ['.brindlewick/assets/1_Shot.PNG', 'png', true, 'image/png', 'image/png'],
    ['photo.jpeg', 'jpeg', true, 'image/jpeg', 'image/jpeg'],
    ['diagram.svg', 'svg', true, 'image/svg+xml', 'image/svg+xml'],
    ['brief.pdf', 'pdf', false, 'application/pdf', 'image/png'],
    ['archive.tar.gz', 'gz', false, 'application/octet-stream', 'image/png'],
    // The last full stop of the name counts, not one in a folder's name.
    ['v1.2/README', '', false, 'application/octet-stream', 'image/png'],
    // Names of an object's own properties are no file types.
    ['odd.constructor', 'constructor', false, 'application/octet-stream', 'image/png'],
    ['odd.__proto__', '__proto__', false, 'application/octet-stream', 'image/png'],
  ])('%s', (path, extension, image, type, shownAs) => {
    expect(extensionOf(path)).toBe(extension);
    expect(isImageExtension(extension)).toBe(image);
    expect(contentType(extension)).toBe(type);
    expect(imageContentType(extension)).toBe(shownAs);
  });
});
