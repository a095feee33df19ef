// The views, panels and dialogs, each loaded when it is first shown: the first paint needs only the
// shell, so the terminal emulator, the Markdown renderer with its highlighter, drag and drop, the
// settings, the search palette and the dialogs are fetched (from the app's own bundle, so in
// milliseconds) when a window first uses them.
import { lazy, Suspense, useEffect, type ComponentProps, type ComponentType } from 'react';
import { loadViewTexts } from '../shell/i18n';

/** Runs `run` after every commit of the content it sits beside. */
function AfterRender({ run }: { run: () => void }) {
  useEffect(() => {
    run();
  });
  return null;
}

export interface RenderedSignal {
  /** Called after each render of the component that reached the screen (never while it is still loading). */
  onRendered?(): void;
}

/** A lazily loaded component that renders nothing until its module and the views' texts have arrived. */
function deferred<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P & RenderedSignal> {
  const Lazy = lazy(async () => {
    const [component] = await Promise.all([load(), loadViewTexts()]);
    return { default: component };
  });
  function Deferred({ onRendered, ...props }: P & RenderedSignal) {
    // The signal sits inside the boundary: while the module loads, neither it nor the view is committed.
    return (
      <Suspense fallback={null}>
        <Lazy {...(props as ComponentProps<typeof Lazy>)} />
        {onRendered && <AfterRender run={onRendered} />}
      </Suspense>
    );
  }
  return Deferred;
}

export const TerminalWorkspace = deferred(() => import('../terminal/TerminalWorkspace').then((m) => m.TerminalWorkspace));
export const TasksView = deferred(() => import('../tasks/board').then((m) => m.TasksView));
export const DocsView = deferred(() => import('../docs').then((m) => m.DocsView));
// The Settings view lists the assistant's providers and models; they come with it.
export const SettingsView = deferred(() =>
  Promise.all([import('../settings'), import('../assistant/providers')]).then(
    ([{ SettingsView: View }, { DEFAULT_MODELS, MODEL_CATALOGUE, PROVIDERS }]) => {
      const catalogue = { providers: PROVIDERS, models: MODEL_CATALOGUE, defaults: DEFAULT_MODELS };
      return function SettingsWithCatalogue(props: Omit<ComponentProps<typeof View>, 'catalogue'>) {
        return <View {...props} catalogue={catalogue} />;
      };
    },
  ),
);
export const MarkdownPreview = deferred(() => import('../markdown').then((m) => m.MarkdownPreview));
export const TasksSidePanel = deferred(() => import('../tasks/sidePanel/TasksSidePanel').then((m) => m.TasksSidePanel));
export const DocsSidePanel = deferred(() => import('../docs/sidePanel/DocsSidePanel').then((m) => m.DocsSidePanel));

const searchOverlays = () => import('./search/overlays');
export const SearchPalette = deferred(() => searchOverlays().then((m) => m.SearchPalette));
export const FindBar = deferred(() => searchOverlays().then((m) => m.FindBar));
export const ProjectPicker = deferred(() => import('./ProjectPicker').then((m) => m.ProjectPicker));
export const CloseConfirm = deferred(() => import('./CloseConfirm').then((m) => m.CloseConfirm));
export const DataNotice = deferred(() => import('./DataNotice').then((m) => m.DataNotice));
