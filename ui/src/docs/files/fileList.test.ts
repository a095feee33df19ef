import { describe, expect, it } from 'vitest';
import { baseName, embedReference, parseAssetList, shownFiles, sizeText, type AssetRecord } from './fileList';

function file(displayName: string, name = `1700000000000_${displayName}`): AssetRecord {
  const dot = displayName.lastIndexOf('.');
  return { displayName, name, path: `.brindlewick/assets/${name}`, ext: dot < 0 ? '' : displayName.slice(dot + 1).toLowerCase(), size: 1 };
}

describe('size texts', () => {
  it.each([
    [0, '0 KB'],
    [499, '0 KB'],
    [500, '1 KB'],
    [999_999, '1000 KB'],
    [1_000_000, '1000 KB'],
    [1_000_001, '1.0 MB'],
    [25_550_000, '25.6 MB'],
  ])('%i bytes show %s', (size, text) => {
    expect(sizeText(size)).toBe(text);
  });
});

describe('the shown list', () => {
  // The host lists newest first.
  const files = [file('b.png'), file('zeta.txt'), file('a.pdf'), file('C.png'), file('notes.md')];
  const names = (list: AssetRecord[]) => list.map((f) => f.displayName);

  it.each([
    ['date', ['b.png', 'zeta.txt', 'a.pdf', 'C.png', 'notes.md']],
    ['name', ['a.pdf', 'b.png', 'C.png', 'notes.md', 'zeta.txt']],
    ['type', ['notes.md', 'a.pdf', 'b.png', 'C.png', 'zeta.txt']],
  ] as const)('sorted by %s', (sort, expected) => {
    expect(names(shownFiles(files, '', sort, undefined))).toEqual(expected);
  });

  it('puts favourites first and keeps the sort within each part', () => {
    const favorites = { [files[1].name]: true, [files[4].name]: true, [files[0].name]: false };
    expect(names(shownFiles(files, '', 'name', favorites))).toEqual(['notes.md', 'zeta.txt', 'a.pdf', 'b.png', 'C.png']);
  });

  it('filters display names in lower case', () => {
    expect(names(shownFiles(files, 'PNG', 'date', undefined))).toEqual(['b.png', 'C.png']);
  });
});

describe('asset list answers', () => {
  it('keeps usable records and refuses what is not a list', () => {
    const text = JSON.stringify([file('a.png'), { name: 3 }, { ...file('b'), size: 'x', ext: undefined }]);
    expect(parseAssetList(text)?.map((f) => [f.displayName, f.ext, f.size])).toEqual([
      ['a.png', 'png', 1],
      ['b', '', 0],
    ]);
    expect(parseAssetList('{}')).toBeNull();
    expect(parseAssetList('nope')).toBeNull();
  });
});

describe('paths and references', () => {
  it.each([
    ['/home/u/shot.png', 'shot.png'],
    ['/home/u/dir/', 'file'],
    ['plain', 'plain'],
  ])('the file name of %s is %s', (path, name) => {
    expect(baseName(path)).toBe(name);
  });

  it('embeds images with their display name and other files as links', () => {
    expect(embedReference(file('shot.png', '17_shot.png'))).toBe('![shot.png](.brindlewick/assets/17_shot.png)');
    expect(embedReference(file('brief.pdf', '17_brief.pdf'))).toBe('[brief.pdf](.brindlewick/assets/17_brief.pdf)');
  });
});
