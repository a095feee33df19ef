import { useState, type ReactNode, type RefObject } from 'react';
import { followDrag } from './pointerDrag';
import { dividerStyle, ratioAt, regionStyle } from './splitLayout';
import { SplitPicker } from './SplitPicker';
import { newTerminalId, type WorkspaceState, type WorkspaceStore } from './workspaceModel';

export type SplitContentKind = 'tasks' | 'docs';

interface SplitRegionsProps {
  state: WorkspaceState;
  store: WorkspaceStore;
  /** The area the split divides; the divider's drag measures against it. */
  content: RefObject<HTMLDivElement | null>;
  projectOpen: boolean;
  renderSplitContent?(kind: SplitContentKind): ReactNode;
}

/**
 * What a split adds beside the terminal slots: the second pane when it shows a view or nothing yet
 * (then it offers what it can show), and the divider that sets the ratio.
 */
export function SplitRegions({ state, store, content, projectOpen, renderSplitContent }: SplitRegionsProps) {
  const { dispatch, getState } = store;
  const [dividerActive, setDividerActive] = useState(false);
  const { split, tabs, focusedPane, activeTabId } = state;
  if (!split || tabs.length === 0) return null;

  const startDividerDrag = (event: React.MouseEvent) => {
    event.preventDefault();
    setDividerActive(true);
    followDrag(event, {
      starts: () => true,
      onMove: (x, y) => {
        const direction = getState().split?.direction ?? 'horizontal';
        dispatch({ type: 'setRatio', ratio: ratioAt(direction, content.current!.getBoundingClientRect(), x, y) });
      },
      onEnd: () => setDividerActive(false),
    });
  };

  const emptySecondPane = split.secondPaneType === 'terminal' && !split.secondTabId;
  return (
    <>
      {split.secondPaneType !== 'terminal' && (
        <div
          className={`terminal-split-view${focusedPane === 1 ? ' focused' : ''}`}
          data-split-view={split.secondPaneType}
          style={regionStyle(split, 1)}
          onMouseDownCapture={() => dispatch({ type: 'focusPane', pane: 1 })}
        >
          {renderSplitContent?.(split.secondPaneType)}
        </div>
      )}
      {emptySecondPane && (
        <SplitPicker
          projectOpen={projectOpen}
          tabs={tabs.filter((tab) => tab.id !== activeTabId)}
          focused={focusedPane === 1}
          style={regionStyle(split, 1)}
          onFocus={() => dispatch({ type: 'focusPane', pane: 1 })}
          onShowView={(view) => dispatch({ type: 'showInSecondPane', content: view })}
          onShowTab={(tabId) => dispatch({ type: 'showInSecondPane', content: { tabId } })}
          onNewTerminal={() => dispatch({ type: 'addToSecondPane', id: newTerminalId() })}
        />
      )}
      <div
        className={`terminal-divider ${split.direction}${dividerActive ? ' active' : ''}`}
        style={dividerStyle(split)}
        onMouseDown={startDividerDrag}
      />
    </>
  );
}
