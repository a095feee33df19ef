import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { Note } from '../../project';
import { countInView, stepInEditor, stepInView } from './findInView';
import { QUERY_DELAY_MS, SearchPalette } from './SearchPalette';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const note = (id: string, title: string): Note =>
  ({ id, title, content: `about ${title}`, tags: [], category: 'notes', createdAt: '', updatedAt: '' }) as Note;

describe('search palette', () => {
  function openPalette() {
    vi.useFakeTimers();
    const project = { notes: ['Alpha', 'Alps', 'Beta'].map((title, i) => note(`n${i}`, title)), items: [], phases: [] };
    const searchTerminals = vi.fn(() => []);
    const onNavigate = vi.fn();
    const onClose = vi.fn();
    render(<SearchPalette project={project} searchTerminals={searchTerminals} onNavigate={onNavigate} onClose={onClose} />);
    const input = screen.getByTestId('palette-input');
    const typeQuery = (text: string) => {
      fireEvent.change(input, { target: { value: text } });
      act(() => vi.advanceTimersByTime(QUERY_DELAY_MS));
    };
    return { input, searchTerminals, onNavigate, onClose, typeQuery };
  }
  const selectedTitle = () => document.querySelector('.palette-row.selected .palette-title')?.textContent;

  it('searches 150 ms after the last keystroke, with the focus in its input', () => {
    const { input, searchTerminals } = openPalette();
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: 'A' } });
    act(() => vi.advanceTimersByTime(100));
    fireEvent.change(input, { target: { value: 'AL' } });
    act(() => vi.advanceTimersByTime(QUERY_DELAY_MS - 1));
    expect(screen.queryAllByTestId('palette-row')).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(searchTerminals).toHaveBeenCalledTimes(1);
    expect(searchTerminals).toHaveBeenCalledWith('al');
    expect(screen.getAllByTestId('palette-row').map((row) => row.querySelector('.palette-title')!.textContent)).toEqual(['Alpha', 'Alps']);
  });

  it('moves the selection within the rows and opens the selected one with Enter', () => {
    const { input, onNavigate, onClose, typeQuery } = openPalette();
    typeQuery('al');
    expect(selectedTitle()).toBe('Alpha');
    fireEvent.keyDown(input, { key: 'ArrowUp' });
    expect(selectedTitle()).toBe('Alpha');
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    expect(selectedTitle()).toBe('Alps');
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onNavigate).toHaveBeenCalledWith(expect.objectContaining({ type: 'note', id: 'n1' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('says "No results" for white space and for a query without matches', () => {
    const { typeQuery } = openPalette();
    expect(screen.queryByText('No results')).toBeNull();
    typeQuery('   ');
    expect(screen.getByText('No results')).toBeTruthy();
    typeQuery('zzz');
    expect(screen.getByText('No results')).toBeTruthy();
  });
});

describe('stepping in the editor', () => {
  it('selects the next match and wraps backwards from the first', () => {
    const field = document.createElement('textarea');
    document.body.appendChild(field);
    field.value = 'one Two two';
    field.setSelectionRange(0, 0);
    expect(stepInEditor(field, 'two', 'next')).toBe(true);
    expect([field.selectionStart, field.selectionEnd]).toEqual([4, 7]);
    expect(document.activeElement).toBe(field);
    stepInEditor(field, 'two', 'prev');
    expect([field.selectionStart, field.selectionEnd]).toEqual([8, 11]);
    expect(stepInEditor(field, 'three', 'next')).toBe(false);
    expect([field.selectionStart, field.selectionEnd]).toEqual([8, 11]);
    field.remove();
  });
});

describe('finding in the shown view', () => {
  // A main area as the app shell lays it out: the Tasks view shown, the terminal's rows and the Docs
  // view hidden, the find bar with its own count, a field holding the text.
  function mainArea() {
    const main = document.createElement('main');
    main.innerHTML = `
      <div class="view" hidden><div class="rows">apple apple apple</div></div>
      <div class="view"><ul><li>Buy <b>ap</b>ple</li><li style="display:none">apple hidden</li><li>APPLE pie</li></ul>
        <input value="apple"><textarea>apple</textarea></div>
      <div class="view" hidden>apple</div>
      <div data-testid="slot-find-bar"><span>apple: 2 matches</span></div>`;
    document.body.appendChild(main);
    return main;
  }
  afterEach(() => document.querySelector('main')?.remove());

  it('counts only what the shown view shows, also a match spread over elements', () => {
    const main = mainArea();
    expect(countInView({ view: 'tasks', main, workspace: null }, 'apple')).toBe(2);
    expect(countInView({ view: 'tasks', main, workspace: null }, 'hidden')).toBe(0);
  });

  it('steps through the shown matches in order, wrapping at either end, and gives the bar its focus back', () => {
    const main = mainArea();
    const refocus = vi.fn();
    const selected = () => window.getSelection()!.toString();
    const selectedItem = () => window.getSelection()!.getRangeAt(0).startContainer.parentElement!.closest('li')!.textContent;
    const context = { view: 'tasks', main, workspace: null };
    stepInView(context, 'apple', 'next', refocus);
    expect([selected(), selectedItem()]).toEqual(['apple', 'Buy apple']);
    stepInView(context, 'apple', 'next', refocus);
    expect([selected(), selectedItem()]).toEqual(['APPLE', 'APPLE pie']);
    stepInView(context, 'apple', 'next', refocus);
    expect(selectedItem()).toBe('Buy apple');
    stepInView(context, 'apple', 'prev', refocus);
    expect(selectedItem()).toBe('APPLE pie');
    expect(refocus).toHaveBeenCalledTimes(4);
  });
});
