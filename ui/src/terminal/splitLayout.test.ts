import { describe, expect, it } from 'vitest';
import { dividerStyle, paneOf, ratioAt, regionStyle } from './splitLayout';
import { INITIAL_WORKSPACE, type Split } from './workspaceModel';

const split = (more: Partial<Split>): Split => ({
  direction: 'vertical',
  secondTabId: null,
  secondPaneType: 'terminal',
  ratio: 0.3,
  swapped: false,
  ...more,
});

describe('split layout', () => {
  it.each<[string, Split | null, 0 | 1, object]>([
    ['no split: the pane fills the area', null, 0, { inset: 0 }],
    ['side by side, first pane left', split({}), 0, { top: 0, bottom: 0, left: 0, width: 'calc(30% - 2px)' }],
    ['side by side, second pane right', split({}), 1, { top: 0, bottom: 0, right: 0, width: 'calc(70% - 2px)' }],
    ['swapped: the first pane goes right', split({ swapped: true }), 0, { top: 0, bottom: 0, right: 0, width: 'calc(70% - 2px)' }],
    [
      'swapped: the second pane takes the left share',
      split({ swapped: true }),
      1,
      { top: 0, bottom: 0, left: 0, width: 'calc(30% - 2px)' },
    ],
    ['stacked, first pane on top', split({ direction: 'horizontal' }), 0, { left: 0, right: 0, top: 0, height: 'calc(30% - 2px)' }],
    ['stacked, second pane below', split({ direction: 'horizontal' }), 1, { left: 0, right: 0, bottom: 0, height: 'calc(70% - 2px)' }],
  ])('%s', (_what, layout, pane, expected) => {
    expect(regionStyle(layout, pane)).toEqual(expected);
  });

  it('puts the 4 px divider on the boundary', () => {
    expect(dividerStyle(split({}))).toEqual({ top: 0, bottom: 0, left: 'calc(30% - 2px)', width: 4 });
    expect(dividerStyle(split({ direction: 'horizontal', ratio: 0.5 }))).toEqual({ left: 0, right: 0, top: 'calc(50% - 2px)', height: 4 });
  });

  it('measures a dragged divider from the left or top edge of the area', () => {
    const box = { left: 100, top: 50, width: 800, height: 400 };
    expect(ratioAt('vertical', box, 300, 999)).toBe(0.25);
    expect(ratioAt('horizontal', box, 999, 350)).toBe(0.75);
  });

  it('knows which pane shows a tab', () => {
    const state = {
      ...INITIAL_WORKSPACE,
      tabs: [
        { id: 'a', name: 'A' },
        { id: 'b', name: 'B' },
        { id: 'c', name: 'C' },
      ],
      activeTabId: 'a',
      split: split({ secondTabId: 'b' }),
    };
    expect(['a', 'b', 'c'].map((id) => paneOf(state, id))).toEqual([0, 1, null]);
    expect(paneOf({ ...state, split: split({ secondTabId: 'b', secondPaneType: 'tasks' }) }, 'b')).toBeNull();
  });
});
