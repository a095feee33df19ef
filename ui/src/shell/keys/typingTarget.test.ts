import { describe, expect, it } from 'vitest';
import { isTypingTarget } from './typingTarget';

const element = (html: string) => {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return holder.firstElementChild!;
};

describe('isTypingTarget', () => {
  it.each([
    ['<input>', true],
    ['<input type="search">', true],
    ['<input type="number">', true],
    ['<textarea></textarea>', true],
    // The terminal emulator takes its keys through a hidden text area.
    ['<textarea class="xterm-helper-textarea" aria-label="Terminal input"></textarea>', true],
    ['<select><option>a</option></select>', true],
    ['<input type="checkbox">', false],
    ['<input type="radio">', false],
    ['<input type="button">', false],
    ['<input type="range">', false],
    ['<button>Save</button>', false],
    ['<div tabindex="0"></div>', false],
  ])('%s → %s', (html, typing) => {
    expect(isTypingTarget(element(html))).toBe(typing);
  });

  it('editable content takes the keys; the window, the document and nothing do not', () => {
    const editable = element('<div contenteditable="true"></div>');
    // The test document does not compute isContentEditable; a browser does.
    Object.defineProperty(editable, 'isContentEditable', { value: true });
    expect(isTypingTarget(editable)).toBe(true);
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(document)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});
