import { dictionary, type Table } from './dictionary';

/** Named values for the "{name}" markers of a text, filled in the order given. */
export type PlaceholderValues = Readonly<Record<string, string | number | boolean>>;

export const FALLBACK_LANGUAGE = 'en';

function entry(table: Table | undefined, key: string): string | undefined {
  return table && Object.hasOwn(table, key) ? table[key] : undefined;
}

function tableOf(lang: string): Table | undefined {
  return Object.hasOwn(dictionary, lang) ? dictionary[lang] : undefined;
}

/** The text of `key` in `lang`, else in English, else the key itself. */
export function lookup(lang: string, key: string): string {
  return entry(tableOf(lang), key) ?? entry(dictionary[FALLBACK_LANGUAGE], key) ?? key;
}

/**
 * Replaces, for each value in the caller's order, the first "{name}" marker of the text. Markers
 * are only searched in the text itself, never inside a value already filled in, so a project name
 * such as "{count}" is shown as typed. Later duplicates and markers without a value stay visible.
 */
export function fillPlaceholders(text: string, values: PlaceholderValues): string {
  // The text as pieces: template text that may still hold markers, and inserted values that may not.
  const pieces: { text: string; filled: boolean }[] = [{ text, filled: false }];
  for (const [name, value] of Object.entries(values)) {
    const marker = `{${name}}`;
    const index = pieces.findIndex((piece) => !piece.filled && piece.text.includes(marker));
    if (index < 0) continue;
    const piece = pieces[index].text;
    const at = piece.indexOf(marker);
    pieces.splice(
      index,
      1,
      { text: piece.slice(0, at), filled: false },
      { text: String(value), filled: true },
      { text: piece.slice(at + marker.length), filled: false },
    );
  }
  return pieces.map((piece) => piece.text).join('');
}

/** The translate operation: lookup, then placeholder filling. */
export function translate(lang: string, key: string, values?: PlaceholderValues): string {
  const text = lookup(lang, key);
  return values ? fillPlaceholders(text, values) : text;
}
