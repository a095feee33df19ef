// Case-insensitive searches over the lines of a terminal buffer (trailing blanks already removed).

export interface BufferMatch {
  /** The line's text, trimmed on both ends. */
  line: string;
  /** The line's index in the buffer, scrollback included. */
  lineNumber: number;
}

/** The first `limit` lines that contain the query. */
export function bufferMatches(lines: Iterable<string>, query: string, limit = 5): BufferMatch[] {
  const matches: BufferMatch[] = [];
  if (!query || limit <= 0) return matches;
  const needle = query.toLowerCase();
  let lineNumber = 0;
  for (const text of lines) {
    if (text.toLowerCase().includes(needle)) {
      matches.push({ line: text.trim(), lineNumber });
      if (matches.length >= limit) break;
    }
    lineNumber += 1;
  }
  return matches;
}

/** Occurrences of the query in one text, overlapping ones included ("aa" occurs twice in "aaa"). */
export function countOccurrences(text: string, query: string): number {
  if (!query) return 0;
  const haystack = text.toLowerCase();
  const needle = query.toLowerCase();
  let count = 0;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) count += 1;
  return count;
}

export function countMatches(lines: Iterable<string>, query: string): number {
  let count = 0;
  if (!query) return count;
  for (const text of lines) count += countOccurrences(text, query);
  return count;
}
