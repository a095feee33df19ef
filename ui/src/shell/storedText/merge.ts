// A text field bound to stored text (a document, a linked note) keeps its own copy while the user
// types. When the stored text changes elsewhere — a coding agent edits project.json, the assistant
// updates the document, the same document is open in another pane — the field follows it, and what
// the user typed meanwhile is merged line by line instead of being written over the other change.
import { diff3Merge, diffComm } from 'node-diff3';

export interface TextMerge {
  text: string;
  /** Both sides changed the same lines; the result holds both versions of them, this side's first. */
  conflicted: boolean;
}

/** Merges `mine` and `theirs`, which both started from `base`, line by line. */
export function mergeText(base: string, mine: string, theirs: string): TextMerge {
  const lines: string[] = [];
  let conflicted = false;
  for (const region of diff3Merge(mine.split('\n'), base.split('\n'), theirs.split('\n'), { excludeFalseConflicts: true })) {
    if (region.ok) {
      lines.push(...region.ok);
    } else if (region.conflict) {
      conflicted = true;
      lines.push(...region.conflict.a, ...region.conflict.b);
    }
  }
  return { text: lines.join('\n'), conflicted };
}

/** How many lines one text has that the other lacks, and the other way round. */
export function linesApart(a: string, b: string): number {
  return diffComm(a.split('\n'), b.split('\n')).reduce(
    (sum, part) => sum + (part.common ? 0 : part.buffer1.length + part.buffer2.length),
    0,
  );
}

export interface FollowedText extends TextMerge {
  /** The stored text lacks what this field kept: the field must write `text` back. */
  writeBack: boolean;
}

/**
 * What a field shows once the stored text became `stored`, given the text both last agreed on
 * (`base`) and the field's own (`mine`); null when the field has nothing to change.
 */
export function followStoredText(base: string, mine: string, stored: string): FollowedText | null {
  if (stored === mine || stored === base) return null;
  if (mine === base) return { text: stored, conflicted: false, writeBack: false };
  const merged = mergeText(base, mine, stored);
  return { ...merged, writeBack: merged.text !== stored };
}

/**
 * Where a caret at `offset` in `before` belongs in `after`: it stays before a change that starts after
 * it, moves with the text after a change that ends before it, and goes to the end of a change it was
 * inside.
 */
export function followOffset(before: string, after: string, offset: number): number {
  const limit = Math.min(before.length, after.length);
  let prefix = 0;
  while (prefix < limit && before[prefix] === after[prefix]) prefix++;
  let suffix = 0;
  while (suffix < limit - prefix && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix++;
  if (offset <= prefix) return offset;
  if (offset >= before.length - suffix) return offset + after.length - before.length;
  return after.length - suffix;
}
