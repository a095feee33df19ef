// The views and panels, each loaded when it is first shown: the first paint needs only the shell,
// so the terminal emulator, the Markdown renderer with its highlighter, drag and drop and the
// settings are fetched (from the app's own bundle, so in milliseconds) when a window first uses them.
import { lazy, Suspense, type ComponentProps, type ComponentType } from 'react';

/** A lazily loaded component that renders nothing until its module has arrived. */
function deferred<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Lazy = lazy(async () => ({ default: await load() }));
  function Deferred(props: P) {
    return (
      <Suspense fallback={null}>
        <Lazy {...(props as ComponentProps<typeof Lazy>)} />
      </Suspense>
    );
  }
  return Deferred;
}

export const TerminalWorkspace = deferred(() => import('../terminal/TerminalWorkspace').then((m) => m.TerminalWorkspace));
export const TasksView = deferred(() => import('../tasks/board').then((m) => m.TasksView));
export const DocsView = deferred(() => import('../docs').then((m) => m.DocsView));
export const SettingsView = deferred(() => import('../settings').then((m) => m.SettingsView));
export const MarkdownPreview = deferred(() => import('../docs/preview').then((m) => m.MarkdownPreview));
export const TasksSidePanel = deferred(() => import('../tasks/sidePanel/TasksSidePanel').then((m) => m.TasksSidePanel));
export const DocsSidePanel = deferred(() => import('../docs/sidePanel/DocsSidePanel').then((m) => m.DocsSidePanel));
