import { describe, expect, it } from 'vitest';
import { followOffset, followStoredText, mergeText } from './merge';

describe('following stored text', () => {
  const base = 'title\n\nfirst\nsecond\nthird';

  it.each([
    ['nothing changed elsewhere', base, base, null],
    ['the store holds the field’s own text', `${base}!`, `${base}!`, null],
    ['changed elsewhere, nothing typed', base, `${base}\nfrom agent`, { text: `${base}\nfrom agent`, conflicted: false, writeBack: false }],
    [
      'typed on one line, another line added elsewhere',
      'title\n\nfirst typed\nsecond\nthird',
      `${base}\nfrom agent`,
      { text: 'title\n\nfirst typed\nsecond\nthird\nfrom agent', conflicted: false, writeBack: true },
    ],
    [
      'the same line changed on both sides: both kept, mine first',
      'title\n\nfirst\nsecond mine\nthird',
      'title\n\nfirst\nsecond theirs\nthird',
      { text: 'title\n\nfirst\nsecond mine\nsecond theirs\nthird', conflicted: true, writeBack: true },
    ],
    ['both made the same change', `${base}\nsame`, `${base}\nsame`, null],
  ])('%s', (_, mine, stored, expected) => {
    expect(followStoredText(base, mine, stored)).toEqual(expected);
  });

  it('keeps text without line breaks and an empty base', () => {
    expect(mergeText('', 'typed', 'outside')).toEqual({ text: 'typed\noutside', conflicted: true });
    expect(mergeText('a\n', 'a\nb\n', 'x\na\n')).toEqual({ text: 'x\na\nb\n', conflicted: false });
  });
});

describe('the caret after the text changed elsewhere', () => {
  it.each([
    ['before an insertion after it', 'abc def', 'abc XX def', 3, 3],
    ['after an insertion in the middle', 'abc def', 'abc XX def', 5, 8],
    ['after an insertion before it', 'abc def', 'XXabc def', 5, 7],
    ['after a deletion before it', 'abc def', 'c def', 5, 3],
    ['inside a replaced part: to its end', 'abc def ghi', 'abc XYZW ghi', 5, 8],
    ['at the end of a text that grew at its end', 'abc', 'abc\nmore', 3, 3],
    ['past a shorter text', 'abcdef', 'abc', 6, 3],
  ])('%s', (_, before, after, offset, expected) => {
    expect(followOffset(before, after, offset)).toBe(expected);
  });
});
