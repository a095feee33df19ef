import type { ReactNode, Ref } from 'react';
import type { DelegationOutcome } from '../agents/delegation';
import type { Project } from '../project';
import type { ProjectStoreApi } from '../project/useProjectStore';
import type { AppSettings } from '../shell/settings';
import type { VoiceInput } from '../shell/voice';
import { TerminalActivityContext } from '../terminal/activity/activityContext';
import type { TerminalActivityStore } from '../terminal/activity/activityStore';
import type { SplitContentKind } from '../terminal/TerminalWorkspace';
import { DictationNotice } from './DictationNotice';
import { FindBar, SettingsView, TerminalWorkspace } from './lazyViews';
import { ProjectDataNotice, ProjectDocsView, ProjectTasksView } from './projectViews';
import type { useFindBar } from './search/useFindBar';
import type { ViewName } from './Sidebar';
import type { TerminalSlot } from './useTerminalSlot';
import type { Visibility } from './viewVisibility';
import type { VoiceTarget } from './voiceRouting';
import { EmptyState, WelcomeScreen } from './WelcomeScreen';

interface MainAreaProps {
  mainRef: Ref<HTMLElement>;
  view: ViewName;
  visibility: Visibility;
  store: ProjectStoreApi;
  settings: AppSettings;
  activity: TerminalActivityStore;
  voiceFor(target: Exclude<VoiceTarget, null>): VoiceInput;
  terminal: TerminalSlot;
  onDelegate(item: Project['items'][number]): Promise<DelegationOutcome>;
  onStartAgent(): void;
  find: ReturnType<typeof useFindBar>;
  /** A view has been rendered while shown. */
  onViewShown(view: ViewName): void;
  /** A document the Docs view is asked to open; `onDocumentOpened` once it has done so. */
  documentToOpen: string | null;
  onDocumentOpened(): void;
  onChooseFolder(): void;
  unclaimedDictation: string | null;
  onDictationDone(): void;
  /** The side panel while it floats above the main area. */
  floatingPanel: ReactNode;
  onCloseFloatingPanel(): void;
}

/** The main area: the current view (the others stay mounted, hidden), the find bar and the notices. */
export function MainArea(props: MainAreaProps) {
  const { view, visibility, store, settings, voiceFor, terminal, find, onViewShown, onDelegate } = props;
  const project = store.activeProject;
  const dataError = store.activeDataError;
  const projectView = view === 'tasks' || view === 'docs';
  const shownSignal = (each: ViewName, ready = true) => (visibility.shown(each) && ready ? () => onViewShown(each) : undefined);

  const renderSplitContent = (kind: SplitContentKind) => {
    if (!project) return null;
    if (kind === 'tasks') {
      // The split's board obeys the unusable-data state like the main view.
      if (dataError) return <ProjectDataNotice store={store} project={project} error={dataError} />;
      return (
        <ProjectTasksView
          store={store}
          project={project}
          voice={voiceFor('split')}
          codeAgent={settings.codeAgent}
          onDelegate={onDelegate}
        />
      );
    }
    if (kind === 'docs') return <ProjectDocsView store={store} project={project} voice={voiceFor('split')} main={false} />;
    return null;
  };

  return (
    <main className="app-main" data-testid="main" data-view={view} ref={props.mainRef}>
      {projectView && project && dataError && <ProjectDataNotice store={store} project={project} error={dataError} />}
      <div className="view" hidden={!visibility.shown('terminal')} data-testid="view-terminal">
        <TerminalActivityContext.Provider value={props.activity}>
          {terminal.wanted && (
            <TerminalWorkspace
              ref={terminal.attach}
              adoptions={terminal.adoptions}
              cwd={project?.path ?? null}
              showCommandBar={settings.showCommandBar}
              voice={voiceFor('terminal')}
              fontFamily={settings.terminalFontFamily}
              fontSize={settings.terminalFontSize}
              renderSplitContent={renderSplitContent}
              codeAgentModel={settings.codeAgentModel}
              ollamaUrl={settings.ollamaUrl}
              onRendered={shownSignal('terminal')}
            />
          )}
        </TerminalActivityContext.Provider>
      </div>
      {project && !dataError && (
        <>
          <div className="view" hidden={!visibility.shown('tasks')} data-testid="view-tasks">
            <ProjectTasksView
              store={store}
              project={project}
              voice={voiceFor('tasks')}
              codeAgent={settings.codeAgent}
              onDelegate={onDelegate}
              externalSearchQuery={find.open ? find.text : undefined}
              onRendered={shownSignal('tasks')}
            />
          </div>
          <div className="view" hidden={!visibility.shown('docs')} data-testid="view-docs">
            <ProjectDocsView
              store={store}
              project={project}
              voice={voiceFor('docs')}
              main
              documentToOpen={props.documentToOpen}
              onDocumentOpened={props.onDocumentOpened}
              onRendered={shownSignal('docs', props.documentToOpen === null)}
            />
          </div>
        </>
      )}
      {visibility.shown('settings') && (
        <div className="view">
          <SettingsView
            settings={settings}
            projectPath={project?.path ?? null}
            projectName={project?.name ?? null}
            onStartAgent={props.onStartAgent}
          />
        </div>
      )}
      {visibility.welcome && <WelcomeScreen onOpenProject={props.onChooseFolder} />}
      {visibility.emptyState && <EmptyState onOpenFolder={props.onChooseFolder} />}
      {props.unclaimedDictation !== null && <DictationNotice text={props.unclaimedDictation} onDone={props.onDictationDone} />}
      <div className="find-bar-slot" data-testid="slot-find-bar">
        {find.open && (
          <FindBar
            ref={find.inputRef}
            text={find.text}
            count={find.count}
            onTextChange={find.type}
            onStep={(direction) => find.step(find.text, direction)}
            onClose={find.close}
          />
        )}
      </div>
      {props.floatingPanel && (
        <>
          <div className="side-panel-backdrop" onClick={props.onCloseFloatingPanel} />
          {props.floatingPanel}
        </>
      )}
    </main>
  );
}
