// Whether a key pressed on an element types text there, so that shortcuts leave it alone.

/** Input types that take no typed text: a key pressed on one of them is free for shortcuts. */
const UNTYPED_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'range', 'color', 'file']);

/**
 * Text fields, text areas (a terminal's input is one), selects (typing picks an option) and
 * editable content take the keys typed on them; other elements do not.
 */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLInputElement) return !UNTYPED_INPUTS.has(target.type);
  return target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}
