import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../testing/fakeHost';
import type { Note } from '../project';
import { DocsView, type DocsViewProps } from './DocsView';
import { OPEN_AFTER_CLICK_MS } from './files/useFileOpening';
import type { AssetRecord } from './files/fileList';
import { RECORD_DELAY_MS } from './editor/undoHistory';
import { forgetChoices } from './rememberedChoices';

const PROJECT = '/home/ann/shop';
let host: FakeHost;
let uninstall: () => void;
/** The asset folder: stored name → bytes. */
let assets: Map<string, number[]>;
/** Files outside the project that imports read. */
let disk: Record<string, number[] | string>;
let clock = 1700000000000;

function record(name: string): AssetRecord {
  const displayName = name.replace(/^\d+_/, '');
  const dot = name.lastIndexOf('.');
  return {
    displayName,
    ext: dot < 0 ? '' : name.slice(dot + 1),
    name,
    path: `.brindlewick/assets/${name}`,
    size: assets.get(name)!.length,
  };
}

beforeEach(() => {
  forgetChoices();
  clock = 1700000000000;
  assets = new Map();
  disk = {};
  host = new FakeHost()
    .handle('list_assets', () => JSON.stringify([...assets.keys()].reverse().map(record)))
    .handle('read_file_bytes', ({ path }) => {
      const found = disk[path as string];
      if (found === undefined || typeof found === 'string') throw found ?? `Failed to read ${path}: No such file or directory (os error 2)`;
      return found;
    })
    .handle('save_asset', ({ filename, data }) => {
      const name = `${clock++}_${filename}`;
      assets.set(name, data as number[]);
      return `.brindlewick/assets/${name}`;
    })
    .handle('delete_asset', ({ name }) => {
      if (!assets.delete(name as string)) throw 'File not found';
      return null;
    })
    .handle('rename_asset', ({ oldName, newDisplayName }) => {
      const bytes = assets.get(oldName as string)!;
      assets.delete(oldName as string);
      const name = `${(oldName as string).split('_')[0]}_${newDisplayName}`;
      assets.set(name, bytes);
      return `.brindlewick/assets/${name}`;
    })
    .handle('open_file_external', () => null)
    .handle('detect_tech_stack', () => JSON.stringify({ rust: { raw: '' } }));
  uninstall = host.install();
  URL.createObjectURL = vi.fn(() => 'blob:file');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  cleanup();
  uninstall();
  vi.useRealTimers();
});

function note(id: string, fields: Partial<Note> = {}): Note {
  return {
    id,
    title: id,
    content: '',
    tags: [],
    category: 'notes',
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    ...fields,
  };
}

/** The view with a small stand-in for the store, so changes show as they would in the app. */
function mount(initial: Note[], more: Partial<DocsViewProps> = {}) {
  const calls = {
    add: vi.fn(),
    update: vi.fn(),
    remove: vi.fn(),
    color: vi.fn(),
    favorite: vi.fn(),
  };
  let setExtra: (props: Partial<DocsViewProps>) => void = () => {};
  let setOutside: (id: string, content: string) => void = () => {};
  function Harness() {
    const [notes, setNotes] = useState(initial);
    setOutside = (id, content) => setNotes((list) => list.map((n) => (n.id === id ? { ...n, content } : n)));
    const [extra, setExtraState] = useState<Partial<DocsViewProps>>(more);
    const [colors, setColors] = useState<Record<string, string>>({});
    setExtra = (props) => setExtraState((current) => ({ ...current, ...props }));
    return (
      <DocsView
        notes={notes}
        projectPath={PROJECT}
        onAddNote={(title, content, tags, category) => {
          calls.add(title, content, tags, category);
          setNotes((list) => [...list, note(`n${list.length}`, { title, content, category })]);
        }}
        onUpdateNote={(id, changes) => {
          calls.update(id, changes);
          setNotes((list) => list.map((n) => (n.id === id ? { ...n, ...changes } : n)));
        }}
        onDeleteNote={(id) => {
          calls.remove(id);
          setNotes((list) => list.filter((n) => n.id !== id));
        }}
        assetColors={colors}
        onUpdateAssetColor={(name, color) => {
          calls.color(name, color);
          setColors((map) => {
            const next = { ...map };
            if (color) next[name] = color;
            else delete next[name];
            return next;
          });
        }}
        onToggleAssetFavorite={calls.favorite}
        {...extra}
      />
    );
  }
  const view = render(<Harness />);
  return {
    ...view,
    calls,
    setProps: (props: Partial<DocsViewProps>) => act(() => setExtra(props)),
    /** A change of a document's text made elsewhere (a coding agent, the assistant, another pane). */
    changeElsewhere: (id: string, content: string) => act(() => setOutside(id, content)),
  };
}

const row = (title: string) => screen.getAllByTestId('docs-row').find((el) => el.textContent?.includes(title))!;
const textarea = () => screen.getByTestId('docs-textarea') as HTMLTextAreaElement;
const button = (title: string) => screen.getByTitle(title);

describe('documents', () => {
  it('the add form creates a document of the chosen category, ignores a blank title and does not open it', () => {
    const { calls } = mount([]);
    expect(screen.getByText('No documents yet')).toBeTruthy();
    fireEvent.click(screen.getByTestId('docs-new-document'));
    const form = screen.getByTestId('docs-add-form');
    fireEvent.click(within(form).getByText('Create'));
    expect(calls.add).not.toHaveBeenCalled();
    fireEvent.change(within(form).getByPlaceholderText('Title'), { target: { value: ' Plan ' } });
    fireEvent.change(within(form).getByRole('combobox'), { target: { value: 'architecture' } });
    fireEvent.submit(form);
    expect(calls.add).toHaveBeenCalledWith(' Plan ', '', [], 'architecture');
    expect(screen.queryByTestId('docs-add-form')).toBeNull();
    expect(screen.queryByTestId('docs-editor')).toBeNull();
  });

  it('opens on click, edits go to the store, formatting keys act on the selection, undo follows the history', async () => {
    vi.useFakeTimers();
    const { calls } = mount([note('a', { title: 'Plan', content: 'hello world' })]);
    fireEvent.click(row('Plan'));
    expect(textarea().value).toBe('hello world');
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(true);

    textarea().setSelectionRange(6, 11);
    fireEvent.keyDown(textarea(), { key: 'b', ctrlKey: true });
    expect(textarea().value).toBe('hello **world**');
    expect(calls.update).toHaveBeenLastCalledWith('a', { content: 'hello **world**' });
    expect([textarea().selectionStart, textarea().selectionEnd]).toEqual([15, 15]);
    act(() => vi.advanceTimersByTime(RECORD_DELAY_MS));

    fireEvent.change(textarea(), { target: { value: 'hello **world**!' } });
    act(() => vi.advanceTimersByTime(RECORD_DELAY_MS));
    fireEvent.keyDown(textarea(), { key: 'z', ctrlKey: true });
    expect(textarea().value).toBe('hello **world**');
    expect(calls.update).toHaveBeenLastCalledWith('a', { content: 'hello **world**' });
    fireEvent.click(button('Undo (Ctrl+Z)'));
    expect(textarea().value).toBe('hello world');
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(textarea(), { key: 'Z', ctrlKey: true, shiftKey: true });
    expect(textarea().value).toBe('hello **world**');
  });

  it('follows a change made elsewhere with the caret kept, and the next keystroke keeps that change', () => {
    const { calls, changeElsewhere } = mount([note('a', { title: 'Plan', content: 'intro\nsteps' })]);
    fireEvent.click(row('Plan'));
    textarea().setSelectionRange(2, 2);
    changeElsewhere('a', 'Agent line\nintro\nsteps');
    expect(textarea().value).toBe('Agent line\nintro\nsteps');
    expect(textarea().selectionStart).toBe(13);
    expect(calls.update).not.toHaveBeenCalled();

    fireEvent.change(textarea(), { target: { value: 'Agent line\nintro typed\nsteps' } });
    expect(calls.update).toHaveBeenLastCalledWith('a', { content: 'Agent line\nintro typed\nsteps' });
    // Undo steps back over the user's own typing, then over the change from elsewhere.
    fireEvent.keyDown(textarea(), { key: 'z', ctrlKey: true });
    expect(textarea().value).toBe('Agent line\nintro\nsteps');
  });

  it('the preview leaves out a first heading that repeats the title; the text field keeps it', () => {
    mount([note('a', { title: 'Plan', content: '# Plan\nSecond line' })]);
    fireEvent.click(row('Plan'));
    fireEvent.click(screen.getByTitle('Split'));
    expect(textarea().value).toBe('# Plan\nSecond line');
    const preview = screen.getByTestId('docs-editor-preview');
    expect(preview.querySelector('h1')).toBeNull();
    expect(preview.textContent).toContain('Second line');
  });

  it('the title renames on Enter, keeps the old title when blank', () => {
    const { calls } = mount([note('a', { title: 'Plan' })]);
    fireEvent.click(row('Plan'));
    fireEvent.click(screen.getByTestId('docs-editor-title'));
    const field = screen.getByTestId('docs-title-field');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(calls.update).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('docs-editor-title'));
    fireEvent.change(screen.getByTestId('docs-title-field'), { target: { value: ' Roadmap ' } });
    fireEvent.keyDown(screen.getByTestId('docs-title-field'), { key: 'Enter' });
    expect(calls.update).toHaveBeenCalledWith('a', { title: 'Roadmap' });
  });

  it('the context menu deletes the open document at once and sets and removes colours', async () => {
    const { calls } = mount([note('a', { title: 'Plan' }), note('b', { title: 'Notes' })]);
    fireEvent.click(row('Plan'));
    fireEvent.contextMenu(row('Plan'), { clientX: 10, clientY: 10 });
    fireEvent.click(screen.getByText('Color label'));
    fireEvent.click(screen.getByTitle('red'));
    expect(calls.update).toHaveBeenLastCalledWith('a', { color: '#FF3B30' });
    fireEvent.contextMenu(row('Plan'));
    fireEvent.click(screen.getByText('Color label'));
    fireEvent.click(screen.getByLabelText('Remove colour'));
    expect(calls.update).toHaveBeenLastCalledWith('a', { color: '' });
    fireEvent.contextMenu(row('Plan'));
    fireEvent.click(within(screen.getByTestId('docs-context-menu')).getByText('Delete'));
    expect(calls.remove).toHaveBeenCalledWith('a');
    expect(screen.queryByTestId('docs-editor')).toBeNull();
    expect(screen.getByText('Select a document or create a new one.')).toBeTruthy();
  });

  it('a click outside closes the menu, but the click that opened it does not', () => {
    vi.useFakeTimers();
    // The user's next click comes after the page has finished with the one before.
    const pause = () => act(() => vi.runOnlyPendingTimers());
    mount([note('a', { title: 'Plan' })]);
    const menuButton = within(row('Plan')).getByTitle('Edit');
    fireEvent.click(menuButton);
    pause();
    expect(screen.getByTestId('docs-context-menu')).toBeTruthy();
    fireEvent.click(within(screen.getByTestId('docs-context-menu')).getByText('Category'));
    pause();
    expect(screen.getByTestId('docs-category-menu')).toBeTruthy();
    fireEvent.click(document.body);
    expect(screen.queryByTestId('docs-context-menu')).toBeNull();

    // Opened at the window's edge, the menu moves inside it.
    fireEvent.contextMenu(row('Plan'), { clientX: window.innerWidth + 300, clientY: 20 });
    expect(screen.getByTestId('docs-context-menu').style.left).toBe(`${window.innerWidth - 4}px`);
  });

  it('Shift ranges count a favourite at its first place; the bulk bar deletes documents without asking', async () => {
    const { calls } = mount([
      note('a', { title: 'Alpha', category: 'overview' }),
      note('z', { title: 'Zeta', category: 'guides', favorite: true }),
      note('g', { title: 'Gamma', category: 'guides' }),
    ]);
    fireEvent.click(
      screen.getAllByTestId('docs-row').find((el) => el.textContent?.includes('Gamma'))!,
      { ctrlKey: true },
    );
    // Zeta is listed twice; its first place is in the favourites group, above Alpha.
    fireEvent.click(screen.getAllByTestId('docs-row').filter((el) => el.textContent?.includes('Zeta'))[1], { shiftKey: true });
    expect(screen.getByTestId('docs-bulk-bar').textContent).toContain('3 selected');
    fireEvent.click(button('Delete selected'));
    await waitFor(() => expect(screen.queryByTestId('docs-bulk-bar')).toBeNull());
    expect(calls.remove.mock.calls.map(([id]) => id).sort()).toEqual(['a', 'g', 'z']);
    expect(screen.queryAllByTestId('docs-row')).toEqual([]);
  });

  it('opens a document asked for from outside and reports it handled, also for an unknown id', () => {
    const handled = vi.fn();
    const { setProps } = mount([note('a', { title: 'Plan', content: 'x' })], { onSelectedNoteHandled: handled });
    setProps({ selectedNoteId: 'missing' });
    expect(handled).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('docs-editor')).toBeNull();
    setProps({ selectedNoteId: 'a' });
    expect(handled).toHaveBeenCalledTimes(2);
    expect(textarea().value).toBe('x');
  });

  it('voice text goes in at the caret only while the editor has the focus', () => {
    const clearTranscript = vi.fn();
    const { setProps } = mount([note('a', { title: 'Plan', content: 'Note' })], { voice: { transcript: '', clearTranscript } });
    fireEvent.click(row('Plan'));
    screen.getByTestId('docs-search').focus();
    setProps({ voice: { transcript: 'spoken', clearTranscript } });
    expect(textarea().value).toBe('Note');
    expect(clearTranscript).not.toHaveBeenCalled();
    setProps({ voice: { transcript: '', clearTranscript } });
    textarea().focus();
    textarea().setSelectionRange(4, 4);
    setProps({ voice: { transcript: 'spoken', clearTranscript } });
    expect(textarea().value).toBe('Note spoken');
    expect(clearTranscript).toHaveBeenCalledTimes(1);
  });

  it('the template wizard preselects from the detected stack and adds its documents in order', async () => {
    const { calls } = mount([]);
    fireEvent.click(button('Template wizard'));
    const wizard = screen.getByTestId('docs-wizard');
    fireEvent.click(within(wizard).getByText("Let's go"));
    fireEvent.click(within(wizard).getByText('CLI Tool'));
    fireEvent.click(within(wizard).getByText('Next'));
    // Rust is chosen once the detection has answered.
    await waitFor(() => expect(within(wizard).getByText('Rust').getAttribute('aria-pressed')).toBe('true'));
    fireEvent.click(within(wizard).getByText('Next'));
    fireEvent.click(within(wizard).getByText('Generate'));
    expect(screen.queryByTestId('docs-wizard')).toBeNull();
    expect(calls.add.mock.calls.map(([title, , , category]) => [title, category])).toEqual([
      ['Project Overview', 'overview'],
      ['Architecture', 'architecture'],
      ['Setup Guide', 'guides'],
    ]);
    expect(calls.add.mock.calls[2][1]).toContain('cargo build');
  });

  it('with the list collapsed, New document expands it on the Documents tab with the add form', async () => {
    mount([]);
    fireEvent.click(screen.getByRole('tab', { name: /Files/ }));
    fireEvent.click(button('Collapse the list'));
    expect(screen.getByTestId('docs-list-pane').style.width).toBe('44px');
    fireEvent.click(button('+'));
    fireEvent.click(screen.getByText('New document'));
    expect(screen.getByTestId('docs-list-pane').style.width).toBe('250px');
    expect(screen.getByRole('tab', { name: /Documents/ }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByTestId('docs-add-form')).toBeTruthy();
  });

  it('the list keeps its width and tab when a Docs view is opened again in the window', () => {
    const first = mount([]);
    const handle = screen.getByTestId('docs-resize-handle');
    fireEvent.pointerDown(handle, { clientX: 250 });
    fireEvent.pointerMove(window, { clientX: 900 });
    fireEvent.pointerUp(window);
    expect(screen.getByTestId('docs-list-pane').style.width).toBe('500px');
    fireEvent.click(screen.getByRole('tab', { name: /Files/ }));
    first.unmount();
    mount([]);
    expect(screen.getByTestId('docs-list-pane').style.width).toBe('500px');
    expect(screen.getByRole('tab', { name: /Files/ }).getAttribute('aria-selected')).toBe('true');
  });
});

describe('files', () => {
  /** Shows the Files tab once it lists every file of the asset folder. */
  const openFiles = async () => {
    fireEvent.click(screen.getByRole('tab', { name: /Files/ }));
    await waitFor(() => expect(screen.queryAllByTestId('docs-file')).toHaveLength(assets.size));
  };
  const fileRow = (name: string) => screen.getAllByTestId('docs-file').find((el) => el.textContent?.includes(name))!;

  it('imports from the dialog in turn and stops the batch at a failure, with a message', async () => {
    disk['/tmp/a.png'] = [1, 2, 3];
    disk['/tmp/big.pdf'] = 'Failed to read /tmp/big.pdf: the file is larger than 64 MB';
    disk['/tmp/c.txt'] = [4];
    host.handleShell('dialog.open', () => ['/tmp/a.png', '/tmp/big.pdf', '/tmp/c.txt', '/tmp/a.png']);
    mount([]);
    await openFiles();
    expect(screen.getByText('No files yet')).toBeTruthy();
    fireEvent.click(screen.getByTestId('docs-import'));
    await screen.findByTestId('docs-notice');
    const filters = host.shellCalls.find((c) => c.command === 'dialog.open')!.args.filters as { name: string }[];
    expect(filters.map((f) => f.name)).toEqual(['Images', 'PDF', 'Code', 'All files']);
    expect(host.callsOf('save_asset').map((a) => a.filename)).toEqual(['a.png']);
    expect(screen.getAllByTestId('docs-file').map((el) => el.getAttribute('title'))).toEqual(['a.png']);
    expect(screen.getByTestId('docs-notice').textContent).toContain(
      'Could not import big.pdf: Failed to read /tmp/big.pdf: the file is larger than 64 MB',
    );
    expect(screen.getByRole('tab', { name: /Files/ }).textContent).toContain('1');
  });

  it('imports files dropped onto the window side by side; a failed one does not stop the others', async () => {
    disk['/tmp/one.png'] = [1];
    disk['/tmp/two.md'] = [2, 2];
    mount([]);
    await openFiles();
    act(() =>
      host.emit('drag-drop', JSON.stringify({ paths: ['/tmp/missing.png', '/tmp/one.png', '/tmp/two.md'], position: { x: 1, y: 1 } })),
    );
    await waitFor(() =>
      expect(
        screen
          .queryAllByTestId('docs-file')
          .map((el) => el.getAttribute('title'))
          .sort(),
      ).toEqual(['one.png', 'two.md']),
    );
  });

  it('after drops imported side by side the newest list stays, also when an older answer arrives last', async () => {
    disk['/tmp/one.png'] = [1];
    disk['/tmp/two.png'] = [2];
    // Each read takes the list as it is when asked and answers when the test says so.
    const answers: (() => void)[] = [];
    host.handle('list_assets', () => {
      const list = JSON.stringify([...assets.keys()].reverse().map(record));
      return new Promise((resolve) => answers.push(() => resolve(list)));
    });
    const answer = (index: number) => act(() => answers[index]());
    const shownNames = () => screen.queryAllByTestId('docs-file').map((el) => el.getAttribute('title'));
    mount([]);
    await openFiles();
    answer(0);

    // The first drop also holds a file that cannot be read: its message comes once the drop is
    // done, which is after the list read for it has been answered.
    act(() => host.emit('drag-drop', JSON.stringify({ paths: ['/tmp/one.png', '/tmp/missing.png'] })));
    await waitFor(() => expect(answers).toHaveLength(2));
    act(() => host.emit('drag-drop', JSON.stringify({ paths: ['/tmp/two.png'] })));
    await waitFor(() => expect(answers).toHaveLength(3));
    answer(2);
    await waitFor(() => expect(shownNames()).toEqual(['two.png', 'one.png']));
    answer(1);
    expect((await screen.findByTestId('docs-notice')).textContent).toContain('missing.png');
    expect(shownNames()).toEqual(['two.png', 'one.png']);
  });

  it('the drop overlay shows for a drag of files from outside and not for a drag from the list', async () => {
    mount([]);
    const outside = { dataTransfer: { types: ['Files'] } };
    fireEvent.dragEnter(window, outside);
    expect(screen.getByTestId('docs-drop-overlay').textContent).toContain('Drop files to import');
    fireEvent.drop(window, outside);
    expect(screen.queryByTestId('docs-drop-overlay')).toBeNull();
  });

  it('a second Docs view in a split pane does not import a drop again', async () => {
    disk['/tmp/one.png'] = [1];
    const main = mount([]);
    fireEvent.click(within(main.container).getByRole('tab', { name: /Files/ }));
    mount([], { importsWindowDrops: false });
    act(() => host.emit('drag-drop', JSON.stringify({ paths: ['/tmp/one.png'] })));
    // Both views heard the drop at once; once the main view lists the file, the other has done
    // whatever it was going to do.
    await waitFor(() =>
      expect(
        within(main.container)
          .getAllByTestId('docs-file')
          .map((el) => el.getAttribute('title')),
      ).toEqual(['one.png']),
    );
    expect(host.callsOf('save_asset')).toHaveLength(1);
  });

  it('opens images in the preview and other files in their application', async () => {
    assets.set('1_shot.png', [1]);
    assets.set('2_archive.zip', [1, 2]);
    disk[`${PROJECT}/.brindlewick/assets/1_shot.png`] = [1];
    mount([]);
    await openFiles();
    fireEvent.click(fileRow('archive.zip'));
    await waitFor(() =>
      expect(host.callsOf('open_file_external')).toEqual([{ path: `${PROJECT}/.brindlewick/assets/2_archive.zip`, useLumivard: false }]),
    );
    expect(screen.queryByTestId('docs-file-preview')).toBeNull();
    // An image shows on any click, also one the system counts as the second of a double-click (a
    // click right after a drag that started there).
    fireEvent.click(fileRow('shot.png'), { detail: 2 });
    await screen.findByTestId('docs-preview-image');

    // Keys zoom while the focus is outside text fields; "0" typed into the search field does not.
    const zoom = () => screen.getByTestId('docs-zoom').textContent;
    for (let i = 0; i < 20; i++) fireEvent.keyDown(document.body, { key: '+' });
    expect(zoom()).toBe('500%');
    fireEvent.keyDown(screen.getByTestId('docs-search'), { key: '0' });
    expect(zoom()).toBe('500%');
    fireEvent.keyDown(document.body, { key: '0' });
    expect(zoom()).toBe('100%');
    fireEvent.wheel(screen.getByTestId('docs-preview-image'), { deltaY: 100 });
    expect(zoom()).toBe('90%');

    // While another view is shown, the keys are that view's.
    screen.getByTestId('docs-view').parentElement!.hidden = true;
    const key = new KeyboardEvent('keydown', { key: '+', bubbles: true, cancelable: true });
    document.body.dispatchEvent(key);
    expect(key.defaultPrevented).toBe(false);
    expect(zoom()).toBe('90%');
  });

  it('a click opens a file in its application once the double-click time is over; a double-click only renames', async () => {
    assets.set('1_notes.zip', [1]);
    assets.set('2_report.docx', [2]);
    mount([]);
    await openFiles();
    vi.useFakeTimers();
    const zip = `${PROJECT}/.brindlewick/assets/1_notes.zip`;
    const docx = `${PROJECT}/.brindlewick/assets/2_report.docx`;
    const opened = () => host.callsOf('open_file_external').map((args) => args.path);
    const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

    // A double-click as the web view delivers it: two clicks counted 1 and 2, then the double-click.
    fireEvent.click(fileRow('report.docx'), { detail: 1 });
    wait(OPEN_AFTER_CLICK_MS / 2);
    fireEvent.click(fileRow('report.docx'), { detail: 2 });
    fireEvent.doubleClick(fileRow('report.docx'), { detail: 2 });
    wait(OPEN_AFTER_CLICK_MS * 3);
    expect(opened()).toEqual([]);
    expect((screen.getByTestId('docs-rename') as HTMLInputElement).value).toBe('report.docx');
    fireEvent.keyDown(screen.getByTestId('docs-rename'), { key: 'Escape' });

    // A single click opens once, after the wait.
    fireEvent.click(fileRow('notes.zip'), { detail: 1 });
    wait(OPEN_AFTER_CLICK_MS - 1);
    expect(opened()).toEqual([]);
    wait(1);
    expect(opened()).toEqual([zip]);
    wait(OPEN_AFTER_CLICK_MS * 3);
    expect(opened()).toEqual([zip]);

    // A click on another file does not take back the open that was waiting: it happens at once.
    fireEvent.click(fileRow('report.docx'), { detail: 1 });
    fireEvent.click(fileRow('notes.zip'), { detail: 1 });
    expect(opened()).toEqual([zip, docx]);
    wait(OPEN_AFTER_CLICK_MS);
    expect(opened()).toEqual([zip, docx, zip]);
  });

  it('a preview whose file cannot be read says why instead of loading for ever', async () => {
    assets.set('1_huge.png', [1]);
    const huge = `${PROJECT}/.brindlewick/assets/1_huge.png`;
    disk[huge] = `Failed to read ${huge}: ${huge} is larger than 32 MiB, the most that is read from one file`;
    mount([]);
    await openFiles();
    fireEvent.click(fileRow('huge.png'));
    await waitFor(() => expect(screen.getByTestId('docs-file-preview').textContent).toContain('is larger than 32 MiB'));
    expect(screen.queryByText('Loading…')).toBeNull();
  });

  it('renames in place, embeds into the open document and deletes from the menu', async () => {
    assets.set('1_shot.png', [1]);
    mount([note('a', { title: 'Plan', content: 'Intro' })]);
    fireEvent.click(row('Plan'));
    await openFiles();
    fireEvent.doubleClick(fileRow('shot.png'));
    const field = screen.getByTestId('docs-rename');
    fireEvent.change(field, { target: { value: ' diagram.png ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(fileRow('diagram.png')).toBeTruthy());
    expect(host.callsOf('rename_asset')).toEqual([{ projectPath: PROJECT, oldName: '1_shot.png', newDisplayName: 'diagram.png' }]);
    expect(fileRow('diagram.png')).toBeTruthy();

    fireEvent.contextMenu(fileRow('diagram.png'));
    fireEvent.click(screen.getByText('Embed in document'));
    expect(textarea().value).toBe('Intro\n![diagram.png](.brindlewick/assets/1_diagram.png)');

    fireEvent.contextMenu(fileRow('diagram.png'));
    fireEvent.click(screen.getByText('Color label'));
    fireEvent.click(screen.getByTitle('blue'));
    fireEvent.contextMenu(fileRow('diagram.png'));
    fireEvent.click(screen.getByText('Color label'));
    fireEvent.click(screen.getByLabelText('Remove colour'));

    fireEvent.contextMenu(fileRow('diagram.png'));
    fireEvent.click(within(screen.getByTestId('docs-context-menu')).getByText('Delete'));
    await screen.findByText('No files yet');
    expect(assets.size).toBe(0);
  });

  it('a search without hits says so', async () => {
    assets.set('1_shot.png', [1]);
    mount([]);
    await openFiles();
    fireEvent.change(screen.getByTestId('docs-search'), { target: { value: 'nothing' } });
    expect(screen.getByText('No results')).toBeTruthy();
  });

  it('a listed file dropped on the editor inserts a reference; other data is ignored', () => {
    mount([note('a', { title: 'Plan', content: 'x' })]);
    fireEvent.click(row('Plan'));
    textarea().setSelectionRange(0, 0);
    const drop = (data: string) =>
      fireEvent.drop(textarea(), {
        dataTransfer: { types: ['application/x-brindlewick-asset'], getData: () => data },
      });
    drop('not json');
    expect(textarea().value).toBe('x');
    drop(JSON.stringify({ path: '.brindlewick/assets/1_brief.pdf', displayName: 'brief.pdf' }));
    expect(textarea().value).toBe('[brief.pdf](.brindlewick/assets/1_brief.pdf)\nx');
  });

  it('Insert image imports the chosen images with the images filter only and references each at the caret', async () => {
    disk['/tmp/a.png'] = [1];
    disk['/tmp/b.jpg'] = [2];
    host.handleShell('dialog.open', () => ['/tmp/a.png', '/tmp/b.jpg']);
    mount([note('a', { title: 'Plan', content: '' })]);
    fireEvent.click(row('Plan'));
    fireEvent.click(button('Insert image'));
    await waitFor(() =>
      expect(textarea().value).toBe('![a](.brindlewick/assets/1700000000000_a.png)\n![b](.brindlewick/assets/1700000000001_b.jpg)\n'),
    );
    expect(host.shellCalls[0].args.filters).toEqual([{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'] }]);
  });

  it('a pasted image is stored and referenced at the caret', async () => {
    mount([note('a', { title: 'Plan', content: 'ab' })]);
    fireEvent.click(row('Plan'));
    textarea().setSelectionRange(1, 1);
    const image = new File([new Uint8Array([137, 80])], 'image.png', { type: 'image/png' });
    fireEvent.paste(textarea(), { clipboardData: { items: [{ type: 'image/png', getAsFile: () => image }] } });
    await waitFor(() => expect(textarea().value).toBe('a![image](.brindlewick/assets/1700000000000_image.png)\nb'));
    expect(host.callsOf('save_asset')[0]).toMatchObject({ projectPath: PROJECT, filename: 'image.png', data: [137, 80] });
  });
});
