import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as ops from '../../project/dataOps';
import { systemClock } from '../../project/ids';
import { loadLanguage, setCurrentLanguage } from '../../shell/i18n';
import type { Item, NewItem, ProjectData } from '../../project/types';
import { TasksView, type TasksViewProps } from './TasksView';

afterEach(cleanup);

const item = (id: string, fields: Partial<Item> = {}): Item => ({
  title: `Item ${id}`,
  description: '',
  type: 'feature',
  priority: 'medium',
  tags: [],
  phase: 'p1',
  status: 'open',
  id,
  createdAt: '',
  updatedAt: '',
  ...fields,
});

const START: ProjectData = {
  phases: [
    { id: 'p1', name: 'MVP', order: 0, description: '' },
    { id: 'p2', name: 'Launch', order: 1, description: '' },
  ],
  items: [
    item('a', { title: 'Login' }),
    item('a1', { title: 'Form', parentId: 'a', phase: 'p1' }),
    item('b', { title: 'Cart', phase: 'p2' }),
  ],
  notes: [{ id: 'n1', title: 'Auth notes', content: '# Auth', tags: [], category: 'notes', createdAt: '', updatedAt: '' }],
};

/** The view over data kept in a state, changed by the store's own data operations. */
function Board({
  initial = START,
  spy = vi.fn(),
  extra = {},
}: {
  initial?: ProjectData;
  spy?: (name: string, ...args: unknown[]) => void;
  extra?: Partial<TasksViewProps>;
}) {
  const [data, setData] = useState(initial);
  const change =
    (name: string, mutate: (d: ProjectData) => ProjectData) =>
    (...args: unknown[]) => {
      spy(name, ...args);
      setData(mutate);
    };
  const c = systemClock;
  return (
    <TasksView
      phases={data.phases}
      items={data.items}
      notes={data.notes}
      projectPath="/p"
      renderPreview={(content) => <pre data-testid="preview">{content}</pre>}
      onAddItem={(fields: NewItem) => change('addItem', (d) => ops.addItem(d, fields, c))(fields)}
      onToggleItem={(id) => change('toggleItem', (d) => ops.toggleItem(d, id, c))(id)}
      onSetItemStatus={(id, s) => change('setItemStatus', (d) => ops.setItemStatus(d, id, s, c))(id, s)}
      onDeleteItem={(id) => change('deleteItem', (d) => ops.deleteItem(d, id))(id)}
      onUpdateItem={(id, ch) => change('updateItem', (d) => ops.updateItem(d, id, ch, c))(id, ch)}
      onAddPhase={(name) => change('addPhase', (d) => ops.addPhase(d, `new-${name}`, name))(name)}
      onUpdatePhase={(id, name) => change('updatePhase', (d) => ops.updatePhase(d, id, name))(id, name)}
      onDeletePhase={(id) => change('deletePhase', (d) => ops.deletePhase(d, id))(id)}
      onLinkItemToNote={(i, n) => change('link', (d) => ops.linkItemToNote(d, i, n, c))(i, n)}
      onUnlinkItemFromNote={(i, n) => change('unlink', (d) => ops.unlinkItemFromNote(d, i, n, c))(i, n)}
      onUpdateNote={(id, ch) => change('updateNote', (d) => ops.updateNote(d, id, ch, c))(id, ch)}
      onReorderItems={(ids) => change('reorderItems', (d) => ops.reorderItems(d, ids))(ids)}
      onReorderPhases={(ids) => change('reorderPhases', (d) => ops.reorderPhases(d, ids))(ids)}
      {...extra}
    />
  );
}

const phase = (name: string) => screen.getAllByTestId('phase').find((el) => within(el).queryByText(name))!;
const rowTitles = () => screen.queryAllByTestId('item-title').map((el) => el.textContent);

describe('Tasks view', () => {
  it('adds items with the chosen type and priority, which stay chosen in another phase; empty titles are refused', () => {
    const spy = vi.fn();
    render(<Board spy={spy} />);
    fireEvent.click(within(phase('MVP')).getByTestId('add-item'));
    const title = screen.getByTestId('add-item-title');
    fireEvent.change(screen.getAllByLabelText('Type')[0], { target: { value: 'bug' } });
    fireEvent.change(screen.getAllByLabelText('Priority')[0], { target: { value: 'critical' } });
    fireEvent.change(title, { target: { value: '   ' } });
    fireEvent.keyDown(title, { key: 'Enter' });
    fireEvent.change(title, { target: { value: ' Crash on start ' } });
    fireEvent.keyDown(title, { key: 'Enter' });
    expect(spy.mock.calls).toEqual([
      ['addItem', { title: ' Crash on start ', description: '', type: 'bug', priority: 'critical', tags: [], phase: 'p1', status: 'open' }],
    ]);
    expect(screen.getByTestId('add-item-title')).toHaveProperty('value', '');
    // The second phase starts expanded too (it was there when the view was made).
    fireEvent.click(within(phase('Launch')).getByTestId('add-item'));
    expect(screen.getAllByLabelText('Type')[0]).toHaveProperty('value', 'bug');
    expect(screen.getAllByLabelText('Priority')[0]).toHaveProperty('value', 'critical');
  });

  it('cycles the status with the status button, whose tooltip names both statuses', () => {
    render(<Board />);
    const status = () => within(screen.getAllByTestId('item-row')[0]).getByTestId('item-status');
    expect(status().getAttribute('title')).toBe('Open → In progress');
    fireEvent.click(status());
    expect(status().getAttribute('title')).toBe('In progress → Done');
    fireEvent.click(status());
    expect(screen.getAllByTestId('item-title')[0].className).toContain('done');
  });

  it('deletes an empty phase at once and asks, with the count of items and subtasks, for one with items', () => {
    const spy = vi.fn();
    const initial = { ...START, phases: [...START.phases, { id: 'p3', name: 'Empty', order: 2, description: '' }] };
    render(<Board spy={spy} initial={initial} />);
    fireEvent.click(within(phase('Empty')).getByTestId('phase-delete'));
    expect(spy).toHaveBeenLastCalledWith('deletePhase', 'p3');
    fireEvent.click(within(phase('MVP')).getByTestId('phase-delete'));
    expect(screen.getByTestId('delete-phase-confirm').textContent).toContain('Delete phase "MVP" with 2 items?');
    fireEvent.mouseDown(screen.getByTestId('delete-phase-confirm').parentElement!);
    expect(screen.queryByTestId('delete-phase-confirm')).toBeNull();
    fireEvent.click(within(phase('MVP')).getByTestId('phase-delete'));
    fireEvent.click(screen.getByTestId('delete-phase-confirm-button'));
    expect(spy).toHaveBeenLastCalledWith('deletePhase', 'p1');
    expect(screen.queryByText('Login')).toBeNull();
  });

  it('filters by the find bar text unless its own search field holds text', () => {
    const { rerender } = render(<Board extra={{ externalSearchQuery: 'cart' }} />);
    expect(rowTitles()).toEqual(['Cart']);
    fireEvent.change(screen.getByTestId('board-search'), { target: { value: 'FORM' } });
    rerender(<Board extra={{ externalSearchQuery: 'cart' }} />);
    // The subtask matches: its parent's detail opens with it, the other phase is gone.
    expect(screen.getAllByTestId('phase')).toHaveLength(1);
    expect(screen.getByTestId('item-detail')).toBeTruthy();
    expect(rowTitles()).toEqual(['Login', 'Form']);
  });

  it('puts a transcript into the open add-item field only', () => {
    const clearTranscript = vi.fn();
    const { rerender } = render(<Board extra={{ voice: { transcript: 'ignored', clearTranscript } }} />);
    expect(clearTranscript).not.toHaveBeenCalled();
    fireEvent.click(within(phase('MVP')).getByTestId('add-item'));
    fireEvent.change(screen.getByTestId('add-item-title'), { target: { value: 'Fix' } });
    rerender(<Board extra={{ voice: { transcript: 'the login', clearTranscript } }} />);
    expect(screen.getByTestId('add-item-title')).toHaveProperty('value', 'Fix the login');
    expect(clearTranscript).toHaveBeenCalledTimes(1);
  });

  it('creates a phase from a suggestion; it starts collapsed', () => {
    const spy = vi.fn();
    render(<Board spy={spy} />);
    fireEvent.click(screen.getByTestId('add-phase'));
    const form = screen.getByTestId('add-phase-form');
    expect(within(form).queryByText('MVP')).toBeNull();
    fireEvent.click(within(form).getByText('Phase 1'));
    fireEvent.click(screen.getByTestId('add-phase-create'));
    expect(spy).toHaveBeenLastCalledWith('addPhase', 'Phase 1');
    expect(within(phase('Phase 1')).queryByTestId('add-item')).toBeNull();
  });

  it('marks every item of a phase done from the bulk menu and has drag handles only in manual sort', () => {
    const spy = vi.fn();
    render(<Board spy={spy} />);
    fireEvent.click(within(phase('MVP')).getByTestId('bulk-actions'));
    fireEvent.click(screen.getByText('Mark all done'));
    expect(spy.mock.calls).toEqual([
      ['setItemStatus', 'a', 'done'],
      ['setItemStatus', 'a1', 'done'],
    ]);
    expect(screen.queryByTestId('bulk-menu')).toBeNull();
    expect(within(phase('MVP')).getByTestId('phase-count').textContent).toBe('2/2');

    const handles = () => screen.getAllByTestId('drag-handle').length;
    expect(handles()).toBe(2 + 2); // two phases, two top-level rows
    fireEvent.click(screen.getByTestId('sort-button'));
    fireEvent.click(screen.getByText('Status'));
    expect(handles()).toBe(2);
  });

  it('links a document, opens it beside the board and writes every change of its text', () => {
    const spy = vi.fn();
    render(<Board spy={spy} extra={{ onDelegateToTerminal: (i) => spy('delegate', i.id), codeAgent: 'aider' }} />);
    fireEvent.click(within(phase('MVP')).getByTestId('item-expand'));
    expect(screen.getByText('No linked documents')).toBeTruthy();
    fireEvent.click(screen.getByTestId('link-document'));
    fireEvent.click(within(screen.getByTestId('link-picker')).getByText('Auth notes'));
    expect(spy).toHaveBeenLastCalledWith('link', 'a', 'n1');
    fireEvent.click(within(screen.getByTestId('linked-note')).getByText('Auth notes'));
    const text = screen.getByTestId('note-side-text');
    fireEvent.change(text, { target: { value: '# Auth\n\nTokens' } });
    expect(spy).toHaveBeenLastCalledWith('updateNote', 'n1', { content: '# Auth\n\nTokens' });
    expect(within(screen.getByTestId('note-side-editor')).getByTestId('preview').textContent).toBe('# Auth\n\nTokens');
    fireEvent.click(screen.getByText('Delegate to Aider'));
    expect(spy).toHaveBeenLastCalledWith('delegate', 'a');
  });
});

describe('Tasks view menus', () => {
  afterEach(() => vi.useRealTimers());

  it("close on a primary click outside their anchor; another phase's button opens its own menu in the same click", () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(<Board />);
    // The outside listener starts once the opening click has finished.
    const open = (button: HTMLElement) => {
      fireEvent.click(button);
      act(() => vi.runOnlyPendingTimers());
    };
    const bulkMenus = () => screen.queryAllByTestId('bulk-menu');

    open(screen.getByTestId('sort-button'));
    fireEvent.click(document.body, { button: 2 });
    fireEvent.click(screen.getByTestId('sort-menu'));
    expect(screen.queryByTestId('sort-menu')).not.toBeNull();
    fireEvent.click(document.body);
    expect(screen.queryByTestId('sort-menu')).toBeNull();

    open(within(phase('MVP')).getByTestId('bulk-actions'));
    fireEvent.click(within(bulkMenus()[0]).getByText('Set priority for all'));
    expect(bulkMenus()).toHaveLength(1);
    open(within(phase('Launch')).getByTestId('bulk-actions'));
    expect(bulkMenus()).toHaveLength(1);
    expect(within(phase('Launch')).queryByTestId('bulk-menu')).not.toBeNull();
    // The sort button is outside the bulk menu's anchor: its click closes that menu and opens its own.
    open(screen.getByTestId('sort-button'));
    expect(bulkMenus()).toHaveLength(0);
    expect(screen.queryByTestId('sort-menu')).not.toBeNull();
    // The button that opened a menu closes it again.
    fireEvent.click(screen.getByTestId('sort-button'));
    expect(screen.queryByTestId('sort-menu')).toBeNull();
  });
});

describe('Tasks view, document beside the board', () => {
  it('the divider widens the editor as it moves left, from 300 px up to half the view', () => {
    render(<Board />);
    fireEvent.click(within(phase('MVP')).getByTestId('item-expand'));
    fireEvent.click(screen.getByTestId('link-document'));
    fireEvent.click(within(screen.getByTestId('link-picker')).getByText('Auth notes'));
    fireEvent.click(within(screen.getByTestId('linked-note')).getByText('Auth notes'));
    screen.getByTestId('tasks-view').getBoundingClientRect = () => ({ left: 0, right: 1200, width: 1200 }) as DOMRect;
    const side = () => (document.querySelector('.board-side') as HTMLElement).style.width;
    const divider = screen.getByRole('separator');
    expect(side()).toBe('440px');
    fireEvent.pointerDown(divider, { clientX: 760 });
    for (const [x, width] of [
      [700, '500px'],
      [100, '600px'],
      [1100, '300px'],
      [740, '460px'],
    ] as const) {
      fireEvent.pointerMove(window, { clientX: x });
      expect(side(), `at ${x}`).toBe(width);
    }
    fireEvent.pointerUp(window, { clientX: 740 });
    fireEvent.pointerMove(window, { clientX: 500 });
    expect(side()).toBe('460px');
  });
});

describe('Tasks view in German', () => {
  it('names priorities and statuses in German, not by their stored ids', async () => {
    await act(async () => {
      setCurrentLanguage('de');
      await loadLanguage('de');
    });
    try {
      render(<Board />);
      expect(new Set(screen.getAllByTestId('item-priority').map((badge) => badge.textContent))).toEqual(new Set(['Mittel']));
      expect(screen.getAllByTestId('item-status')[0].getAttribute('title')).toBe('Offen → In Arbeit');
    } finally {
      act(() => setCurrentLanguage(''));
    }
  });
});

describe('Tasks view, description', () => {
  it('writes every keystroke of the description and ends editing on leaving the field', async () => {
    const spy = vi.fn();
    render(<Board spy={spy} />);
    fireEvent.click(within(phase('MVP')).getByTestId('item-expand'));
    fireEvent.click(screen.getByTestId('item-description'));
    fireEvent.change(screen.getByTestId('item-description-field'), { target: { value: 'Use OAuth' } });
    expect(spy).toHaveBeenLastCalledWith('updateItem', 'a', { description: 'Use OAuth' });
    await act(async () => fireEvent.blur(screen.getByTestId('item-description-field')));
    expect(screen.getByTestId('item-description').textContent).toBe('Use OAuth');
  });
});
