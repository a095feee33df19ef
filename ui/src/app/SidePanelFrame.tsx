import type { ComponentProps } from 'react';
import type { Project } from '../project';
import type { ProjectStoreApi } from '../project/useProjectStore';
import type { TerminalActivityStore } from '../terminal/activity/activityStore';
import { DocsSidePanel } from './lazyViews';
import { TasksSidePanelWithAgents } from './projectViews';
import { NO_SIDE_PANEL, togglePin, type SidePanelState } from './sidePanel';

interface SidePanelFrameProps {
  state: SidePanelState;
  onChange(update: (state: SidePanelState) => SidePanelState): void;
  project: Project;
  store: ProjectStoreApi;
  activity: TerminalActivityStore;
  codeAgent: string;
  onDelegateItem: TasksPanelProps['onDelegateItem'];
  onDelegatePhase: TasksPanelProps['onDelegatePhase'];
}
type TasksPanelProps = ComponentProps<typeof TasksSidePanelWithAgents>;

/** The open workspace side panel, docked beside the main area (pinned) or floating above it. */
export function SidePanelFrame({
  state,
  onChange,
  project,
  store,
  activity,
  codeAgent,
  onDelegateItem,
  onDelegatePhase,
}: SidePanelFrameProps) {
  const frame = {
    isPinned: state.pinned,
    onTogglePin: () => onChange(togglePin),
    onClose: () => onChange(() => NO_SIDE_PANEL),
  };
  return (
    <aside className={`side-panel ${state.pinned ? 'pinned' : 'floating'}`} data-testid="side-panel">
      {state.panel === 'tasks' ? (
        <TasksSidePanelWithAgents
          activity={activity}
          {...frame}
          phases={project.phases}
          items={project.items}
          onToggleItem={store.toggleItem}
          onDelegateItem={onDelegateItem}
          onDelegatePhase={onDelegatePhase}
          codeAgent={codeAgent}
        />
      ) : (
        <DocsSidePanel
          {...frame}
          notes={project.notes}
          projectPath={project.path}
          assetFavorites={project.assetFavorites}
          assetColors={project.assetColors}
        />
      )}
    </aside>
  );
}
