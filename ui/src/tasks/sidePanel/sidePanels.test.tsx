import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../lib/fakeHost';
import * as ops from '../dataOps';
import { systemClock } from '../ids';
import type { Item, Note, ProjectData } from '../types';
import { DocsSidePanel } from './DocsSidePanel';
import { TasksSidePanel } from './TasksSidePanel';

afterEach(cleanup);

const item = (id: string, fields: Partial<Item> = {}): Item => ({
  title: id,
  description: '',
  type: 'task',
  priority: 'high',
  tags: [],
  phase: 'p1',
  status: 'open',
  id,
  createdAt: '',
  updatedAt: '',
  ...fields,
});

const frame = { isPinned: false, onTogglePin: () => {}, onClose: () => {} };

function TasksPanel({ initial, delegate }: { initial: ProjectData; delegate: (what: string) => void }) {
  const [data, setData] = useState(initial);
  const setStatus = (id: string, status: string) => setData((d) => ops.setItemStatus(d, id, status, systemClock));
  return (
    <TasksSidePanel
      {...frame}
      phases={data.phases}
      items={data.items}
      codeAgent="claude-code"
      onToggleItem={(id) => setData((d) => ops.toggleItem(d, id, systemClock))}
      onDelegateItem={(i) => delegate(`item ${i.id}`)}
      onDelegatePhase={(phase) => {
        delegate(`phase ${phase.id}`);
        data.items.filter((i) => i.phase === phase.id && !i.parentId && i.status === 'open').forEach((i) => setStatus(i.id, 'in_progress'));
      }}
    />
  );
}

const statuses = () => Object.fromEntries(screen.getAllByTestId('panel-task').map((el) => [el.dataset.itemId, within(el).getByTestId('panel-task-status').title]));

describe('Tasks side panel', () => {
  const data: ProjectData = {
    phases: [
      { id: 'p2', name: 'Later', order: 1, description: '' },
      { id: 'p1', name: 'Now', order: 0, description: '' },
    ],
    items: [
      item('a', { description: 'Line one\nLine two' }),
      item('b', { description: 'No subtasks here' }),
      item('a1', { parentId: 'a', phase: 'p2', status: 'done' }),
      item('orphan', { parentId: 'gone', phase: 'p2' }),
    ],
    notes: [],
  };

  it('lists phases by order with counts over all their items, subtasks under their parents, orphans nowhere', () => {
    render(<TasksPanel initial={data} delegate={() => {}} />);
    const phases = screen.getAllByTestId('panel-phase');
    expect(phases.map((el) => el.textContent)).toEqual(['Now0/2' + 'aH1/1' + 'a1' + 'bH', 'Later1/2']);
    expect(screen.queryByText('orphan')).toBeNull();
  });

  it('shows a description only for an item with subtasks, on a title click, with its line breaks', () => {
    render(<TasksPanel initial={data} delegate={() => {}} />);
    fireEvent.click(screen.getByText('b'));
    expect(screen.queryByText('No subtasks here')).toBeNull();
    fireEvent.click(screen.getByText('a'));
    expect(document.querySelector('.panel-description')?.textContent).toBe('Line one\nLine two');
  });

  it('delegates a phase without toggling it, and its open top-level items show in progress at once', () => {
    const delegate = vi.fn();
    render(<TasksPanel initial={data} delegate={delegate} />);
    fireEvent.click(within(screen.getAllByTestId('panel-phase')[0]).getByTestId('panel-delegate-phase'));
    expect(delegate).toHaveBeenCalledWith('phase p1');
    expect(statuses()).toEqual({ a: 'in_progress', a1: 'done', b: 'in_progress' });
    fireEvent.click(within(screen.getAllByTestId('panel-task')[1]).getByTestId('panel-delegate-item'));
    expect(delegate).toHaveBeenLastCalledWith('item a1');
  });

  it('shows the empty text without phases', () => {
    render(<TasksPanel initial={{ phases: [], items: [], notes: [] }} delegate={() => {}} />);
    expect(screen.getByTestId('tasks-side-panel').textContent).toContain('Tasks: —');
  });
});

describe('Docs side panel', () => {
  let host: FakeHost;
  let uninstall: () => void;
  const assets = [
    { displayName: 'zeta.pdf', ext: 'pdf', name: 'z1.pdf', path: '.brindlewick/assets/z1.pdf', size: 10 },
    { displayName: 'Alpha.png', ext: 'png', name: 'a1.png', path: '.brindlewick/assets/a1.png', size: 10 },
    { displayName: 'beta.bin', ext: 'bin', name: 'b1.bin', path: '.brindlewick/assets/b1.bin', size: 10 },
  ];
  beforeEach(() => {
    host = new FakeHost()
      .handle('list_assets', () => JSON.stringify(assets))
      .handle('read_file_bytes', () => [37, 80, 68, 70])
      .handle('open_file_external', () => null);
    uninstall = host.install();
    URL.createObjectURL = vi.fn(() => 'blob:pdf');
    URL.revokeObjectURL = vi.fn();
    globalThis.ResizeObserver ??= class {
      observe() {}
      disconnect() {}
      unobserve() {}
    } as unknown as typeof ResizeObserver;
  });
  afterEach(() => uninstall());

  const note = (id: string, fields: Partial<Note>): Note => ({
    id,
    title: id,
    content: '',
    tags: [],
    category: 'notes',
    createdAt: '',
    updatedAt: '',
    ...fields,
  });

  it('groups documents: favourites first (collapsed), then categories in the fixed order', () => {
    const notes = [note('Readme', { category: 'overview', favorite: true }), note('Loose', { category: '' }), note('Arch', { category: 'architecture' })];
    render(<DocsSidePanel {...frame} notes={notes} projectPath="/p" />);
    const groups = screen.getAllByTestId('panel-doc-group').map((el) => el.textContent);
    expect(groups).toEqual(['Favorites1', 'Overview1Readme', 'Architecture1Arch', 'Notes1Loose']);
    fireEvent.click(screen.getByText('Readme'));
    expect(screen.getByTestId('panel-back')).toBeTruthy();
  });

  it('lists files favourites first with a separator and colour borders, and zooms a PDF between 50 % and 300 %', async () => {
    render(
      <DocsSidePanel {...frame} notes={[]} projectPath="/p" assetFavorites={{ 'z1.pdf': true }} assetColors={{ 'b1.bin': '#FF3B30' }} />,
    );
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Files' })));
    const rows = screen.getAllByTestId('panel-file');
    expect(rows.map((el) => el.textContent)).toEqual(['zeta.pdf', 'Alpha.png', 'beta.bin']);
    expect(document.querySelectorAll('.panel-separator')).toHaveLength(1);
    expect(rows[2].style.borderLeft).toBe('3px solid rgb(255, 59, 48)');

    fireEvent.click(within(rows[1]).getByTitle('Open'));
    expect(host.callsOf('open_file_external')).toEqual([{ path: '/p/.brindlewick/assets/a1.png', useLumivard: false }]);
    expect(screen.queryByTestId('panel-back')).toBeNull();

    await act(async () => fireEvent.click(rows[0]));
    expect(host.callsOf('read_file_bytes')).toEqual([{ path: '/p/.brindlewick/assets/z1.pdf' }]);
    expect(document.querySelector('iframe')?.getAttribute('src')).toBe('blob:pdf');
    const zoom = () => screen.getByTestId('zoom-value').textContent;
    for (let i = 0; i < 10; i++) fireEvent.click(screen.getByTestId('zoom-in'));
    expect(zoom()).toBe('300%');
    for (let i = 0; i < 12; i++) fireEvent.click(screen.getByTestId('zoom-out'));
    expect(zoom()).toBe('50%');
    fireEvent.click(screen.getByTestId('zoom-fit'));
    expect(zoom()).toBe('100%');
  });
});
