import { useCallback, useEffect, useRef, useState } from 'react';
import { openNewWindow } from '../lib/commands';
import { AssistantDock } from '../assistant';
// The store's own module is not part of the first script: it loads while the window paints (useProjectStore).
import type { ProjectStore } from '../project';
import { useProjectStore } from '../project/useProjectStore';
import { useTerminalActivity } from '../terminal/activity/useTerminalActivity';
import { useAppSettings } from '../shell/settings';
import { useVoiceInput } from '../shell/voice';
import { CloseConfirm, ProjectPicker, SearchPalette } from './lazyViews';
import { MainArea } from './MainArea';
import { useFindBar } from './search/useFindBar';
import './search/search.css';
import { Sidebar, type ViewName } from './Sidebar';
import { SidePanelFrame } from './SidePanelFrame';
import { NO_SIDE_PANEL, toggleSidePanel, type SidePanelName } from './sidePanel';
import { SessionNotice } from './SessionNotice';
import { useProjectOpening } from './useProjectOpening';
import { useResultNavigation } from './useResultNavigation';
import { useSessionRestore } from './useSessionRestore';
import { useShortcuts } from './useShortcuts';
import { useTerminalSlot } from './useTerminalSlot';
import { useWindowDelegation } from './useWindowDelegation';
import { useWindowLifecycle } from './useWindowLifecycle';
import { viewVisibility } from './viewVisibility';
import { useVoiceRouting } from './voiceRouting';
import './appShell.css';

function newWindow() {
  try {
    openNewWindow().catch((error) => console.error('Could not open a new window:', error));
  } catch (error) {
    console.error('Could not open a new window:', error);
  }
}

/**
 * The frame of every window: the sidebar, the views in the main area, the project picker, the
 * quit guard and the window-wide shortcuts. It creates the window's project store, settings model
 * and voice object and hands them to the views.
 */
export function AppShell({ createStore }: { createStore?: () => ProjectStore }) {
  const settings = useAppSettings();
  const store = useProjectStore(createStore);
  const activity = useTerminalActivity(settings.terminalNotifications);
  const voice = useVoiceInput(
    settings.effectiveWhisperLang,
    settings.whisperProvider,
    settings.whisperApiKey || settings.llmApiKeys.openai || '',
    settings.whisperModel,
  );
  const { activeProject, loaded, projects } = store;

  const [currentView, setCurrentView] = useState<ViewName>('terminal');
  const [collapsed, setCollapsed] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  // Opened by the assistant's tool sidebar through toggleSidePanel (sidePanel.ts).
  const [sidePanel, setSidePanel] = useState(NO_SIDE_PANEL);
  // A document the Docs view is asked to open (from a search hit); cleared once it has done so.
  const [documentToOpen, setDocumentToOpen] = useState<string | null>(null);
  const [unclaimedDictation, setUnclaimedDictation] = useState<string | null>(null);
  const voiceFor = useVoiceRouting(voice, currentView, setUnclaimedDictation);

  const visibility = viewVisibility(currentView, { loaded, projectCount: projects.length, projectActive: !!activeProject });
  // A terminal's mark clears once the user has seen its tab, which needs the terminal view up.
  const terminalShown = visibility.shown('terminal');
  // Before the project list is read the terminal view is up but empty: no reason yet to load it.
  const terminal = useTerminalSlot((loaded && terminalShown) || !!activeProject);
  useEffect(() => activity.setViewShown(terminalShown), [activity, terminalShown]);
  const session = useSessionRestore({
    project: activeProject?.path ?? null,
    projects: loaded ? projects : null,
    openProject: store.setActiveProjectId,
    view: currentView,
    setView: setCurrentView,
    restoreOutput: settings.restoreOutput,
    lang: settings.appLang,
    workspace: terminal.workspace,
    withWorkspace: terminal.withWorkspace,
  });
  const { closeConfirmOpen, cancelClose, quit } = useWindowLifecycle({
    store,
    activity,
    onNotificationClicked: (id) => {
      setCurrentView('terminal');
      terminal.workspace.current?.revealTab(id);
    },
    flushSession: session.flush,
  });
  const opening = useProjectOpening(store, session.settled);
  const showTerminal = useCallback(() => setCurrentView('terminal'), []);
  const delegation = useWindowDelegation({ store, settings, activity, terminal, showTerminal });

  const mainArea = useRef<HTMLElement>(null);
  const find = useFindBar(currentView, mainArea, terminal.workspace);
  const openDocument = useCallback((noteId: string) => {
    setDocumentToOpen(noteId);
    setCurrentView('docs');
  }, []);
  const documentOpened = useCallback(() => setDocumentToOpen(null), []);
  const dictationDone = useCallback(() => setUnclaimedDictation(null), []);
  const navigation = useResultNavigation({ setView: setCurrentView, openDocument, workspace: terminal.workspace, find });

  useShortcuts({
    toggleVoice: () => void voice.toggleRecording(),
    toggleSearch: () => setPaletteOpen((open) => !open),
    toggleSidebar: () => setCollapsed((value) => !value),
    newWindow,
    withWorkspace: terminal.withWorkspace,
  });
  const toggleSide = useCallback(
    (panel: SidePanelName, pinned: boolean) => setSidePanel((state) => toggleSidePanel(state, panel, pinned)),
    [],
  );
  const chooseFolder = () => void opening.chooseFolder();

  // The panels show only while a project is active; each opens afresh.
  const panel = sidePanel.panel && activeProject && (
    <SidePanelFrame
      state={sidePanel}
      onChange={setSidePanel}
      project={activeProject}
      store={store}
      activity={activity}
      codeAgent={settings.codeAgent}
      onDelegateItem={delegation.delegateItem}
      onDelegatePhase={delegation.delegatePhase}
    />
  );

  return (
    <div className="app" data-testid="app">
      <Sidebar
        currentView={currentView}
        onViewChange={setCurrentView}
        projectName={activeProject?.name ?? null}
        onOpenProject={opening.openProject}
        onNewWindow={newWindow}
        collapsed={collapsed}
        onToggleCollapse={() => setCollapsed((value) => !value)}
      />
      <div className="app-row">
        <MainArea
          mainRef={mainArea}
          view={currentView}
          visibility={visibility}
          store={store}
          settings={settings}
          activity={activity}
          voiceFor={voiceFor}
          terminal={terminal}
          onDelegate={delegation.delegateItem}
          onStartAgent={delegation.startAgent}
          find={find}
          onViewShown={navigation.shown}
          documentToOpen={documentToOpen}
          onDocumentOpened={documentOpened}
          onChooseFolder={chooseFolder}
          unclaimedDictation={unclaimedDictation}
          onDictationDone={dictationDone}
          floatingPanel={!sidePanel.pinned && panel}
          onCloseFloatingPanel={() => setSidePanel(NO_SIDE_PANEL)}
        />
        {sidePanel.pinned && panel}
        <AssistantDock
          project={activeProject}
          currentView={currentView}
          settings={settings}
          lang={settings.appLang}
          store={store}
          voice={voiceFor('assistant')}
          sidePanel={sidePanel}
          onToggleSidePanel={toggleSide}
          delegation={delegation.forAssistant}
        />
      </div>

      {opening.pickerOpen && (
        <ProjectPicker
          favoriteProjects={store.favoriteProjects}
          recentProjects={store.recentProjects}
          otherProjects={store.otherProjects}
          activeProjectId={store.activeProjectId}
          onSelect={opening.selectProject}
          onToggleFavorite={store.toggleFavorite}
          onRemove={store.deleteProject}
          onOpenFolder={chooseFolder}
          onClose={opening.closePicker}
        />
      )}
      {paletteOpen && activeProject && (
        <SearchPalette
          project={activeProject}
          searchTerminals={navigation.searchTerminals}
          onNavigate={navigation.navigate}
          onClose={() => setPaletteOpen(false)}
        />
      )}
      {session.notice && <SessionNotice notice={session.notice} onDismiss={session.dismissNotice} />}
      {closeConfirmOpen && <CloseConfirm onCancel={cancelClose} onConfirm={() => void quit()} />}
    </div>
  );
}
