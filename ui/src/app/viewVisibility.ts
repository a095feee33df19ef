// What the main area shows: the welcome screen (no projects yet), the empty state (a project view
// without an active project), or the current view.
import type { ViewName } from './Sidebar';

export interface Visibility {
  welcome: boolean;
  emptyState: boolean;
  shown(view: ViewName): boolean;
}

export function viewVisibility(
  current: ViewName,
  { loaded, projectCount, projectActive }: { loaded: boolean; projectCount: number; projectActive: boolean },
): Visibility {
  const welcome = loaded && projectCount === 0 && current !== 'settings';
  const projectView = current === 'tasks' || current === 'docs';
  const emptyState = !welcome && projectView && !projectActive && projectCount > 0;
  return { welcome, emptyState, shown: (view) => current === view && !welcome && !emptyState };
}
