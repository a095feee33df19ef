import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as ops from '../../project/dataOps';
import { systemClock } from '../../project/ids';
import type { Item, ProjectData } from '../../project/types';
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

const statuses = () =>
  Object.fromEntries(
    screen.getAllByTestId('panel-task').map((el) => [el.dataset.itemId, within(el).getByTestId('panel-task-status').title]),
  );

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
