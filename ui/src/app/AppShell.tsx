import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ComponentProps } from 'react';
import { exitApp, openNewWindow, writeZephraStatus } from '../lib/commands';
import { openDialog } from '../lib/dialog';
import { onNotificationActivated } from '../lib/notifications';
import { onCloseRequested, setWindowTitle } from '../lib/window';
import { AssistantDock, type AssistantDelegation } from '../assistant';
// The store's own module is not part of the first script: it loads while the window paints (useProjectStore).
import type { Project, ProjectStore } from '../project';
import { useProjectStore, type ProjectStoreApi } from '../project/useProjectStore';
import type { DelegationOutcome } from '../agents/delegation';
import { useDelegation } from '../agents/useDelegation';
import { TerminalActivityContext } from '../terminal/activity/activityContext';
import { AdoptionQueue } from '../terminal/adoptions';
import type { TerminalActivityStore } from '../terminal/activity/activityStore';
import { useTerminalActivity } from '../terminal/activity/useTerminalActivity';
import type { SplitContentKind } from '../terminal/TerminalWorkspace';
import type { TerminalWorkspaceHandle } from '../terminal/workspaceHandle';
import { useTranslate } from '../shell/i18n';
import { detectPlatform, shortcutFor, type ShortcutAction } from '../shell/keys';
import { useAppSettings } from '../shell/settings';
import { useVoiceInput } from '../shell/voice';
import { delegationTerminals } from './delegationWiring';
import { folderDisplayName, windowTitle } from './folderName';
import {
  CloseConfirm,
  DataNotice,
  DocsSidePanel,
  DocsView,
  FindBar,
  MarkdownPreview,
  ProjectPicker,
  SearchPalette,
  SettingsView,
  TasksSidePanel,
  TasksView,
  TerminalWorkspace,
} from './lazyViews';
import type { SearchResult } from './search/searchLogic';
import { useFindBar } from './search/useFindBar';
import './search/search.css';
import { Sidebar, type ViewName } from './Sidebar';
import { NO_SIDE_PANEL, togglePin, toggleSidePanel, type SidePanelName } from './sidePanel';
import { DictationNotice } from './DictationNotice';
import { useVoiceRouting, type RoutedVoice } from './voiceRouting';
import { EmptyState, WelcomeScreen } from './WelcomeScreen';
import './appShell.css';
import { quietly } from '../lib/quietly';

/** Pending saves get this long to finish before the application ends. */
const QUIT_FLUSH_LIMIT_MS = 2000;

/** Whether keys go to a place where one types: a terminal (its input is a text area) or a text field. */
function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.matches('input, textarea, select');
}

/** The Tasks side panel, told which delegated items have an agent waiting in its terminal. */
function TasksSidePanelWithAgents({
  activity,
  ...props
}: Omit<ComponentProps<typeof TasksSidePanel>, 'waitingItemIds'> & { activity: TerminalActivityStore }) {
  const waitingItemIds = useSyncExternalStore(activity.subscribe, activity.waitingItems);
  return <TasksSidePanel {...props} waitingItemIds={waitingItemIds} />;
}

/** The Tasks view of the active project, wired to the store. */
function ProjectTasksView({
  store,
  project,
  voice,
  codeAgent,
  onDelegate,
  externalSearchQuery,
}: {
  store: ProjectStoreApi;
  project: Project;
  voice: RoutedVoice;
  codeAgent: string;
  onDelegate: (item: Project['items'][number]) => Promise<DelegationOutcome>;
  externalSearchQuery?: string;
}) {
  return (
    <TasksView
      phases={project.phases}
      items={project.items}
      notes={project.notes}
      projectPath={project.path}
      onAddItem={store.addItem}
      onToggleItem={store.toggleItem}
      onSetItemStatus={store.setItemStatus}
      onDeleteItem={store.deleteItem}
      onUpdateItem={store.updateItem}
      onAddPhase={store.addPhase}
      onUpdatePhase={store.updatePhase}
      onDeletePhase={store.deletePhase}
      onLinkItemToNote={store.linkItemToNote}
      onUnlinkItemFromNote={store.unlinkItemFromNote}
      onUpdateNote={store.updateNote}
      onReorderItems={store.reorderItems}
      onReorderPhases={store.reorderPhases}
      voice={voice}
      onDelegateToTerminal={onDelegate}
      codeAgent={codeAgent}
      externalSearchQuery={externalSearchQuery}
      renderPreview={(content) => <MarkdownPreview content={content} projectPath={project.path} />}
    />
  );
}

/**
 * The frame of every window: the sidebar, the views in the main area, the project picker, the
 * quit guard and the window-wide shortcuts. It creates the window's project store, settings model
 * and voice object and hands them to the views.
 */
export function AppShell({ createStore }: { createStore?: () => ProjectStore }) {
  const t = useTranslate();
  const settings = useAppSettings();
  const store = useProjectStore(createStore);
  const activity = useTerminalActivity(settings.terminalNotifications);
  const voice = useVoiceInput(
    settings.effectiveWhisperLang,
    settings.whisperProvider,
    settings.whisperApiKey || settings.llmApiKeys.openai || '',
    settings.whisperModel,
  );

  const [currentView, setCurrentView] = useState<ViewName>('terminal');
  const [collapsed, setCollapsed] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const pickerAutoShown = useRef(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  // Opened by the assistant's tool sidebar through toggleSidePanel (sidePanel.ts).
  const [sidePanel, setSidePanel] = useState(NO_SIDE_PANEL);
  const [closeConfirmOpen, setCloseConfirmOpen] = useState(false);
  // A document the Docs view is asked to open (from a search hit); cleared once it has done so.
  const [documentToOpen, setDocumentToOpen] = useState<string | null>(null);
  const clearDocumentToOpen = useCallback(() => setDocumentToOpen(null), []);
  const workspace = useRef<TerminalWorkspaceHandle | null>(null);
  // The terminal workspace (and its emulator) is loaded when first needed: a project is open, the
  // terminal view shows, a terminal is handed over to this window or a shortcut asks for it. Until
  // then hand-overs wait in the queue and the shortcuts' actions here; once mounted it stays.
  const [adoptions] = useState(() => new AdoptionQueue());
  const [terminalWanted, setTerminalWanted] = useState(false);
  const forWorkspace = useRef<((handle: TerminalWorkspaceHandle) => void)[]>([]);
  const attachWorkspace = useCallback((handle: TerminalWorkspaceHandle | null) => {
    workspace.current = handle;
    if (handle) for (const run of forWorkspace.current.splice(0)) run(handle);
  }, []);
  const withWorkspace = useCallback((run: (handle: TerminalWorkspaceHandle) => void) => {
    if (workspace.current && forWorkspace.current.length === 0) run(workspace.current);
    else {
      forWorkspace.current.push(run);
      setTerminalWanted(true);
    }
  }, []);
  const [unclaimedDictation, setUnclaimedDictation] = useState<string | null>(null);
  const voiceFor = useVoiceRouting(voice, currentView, setUnclaimedDictation);
  const dictationDone = useCallback(() => setUnclaimedDictation(null), []);
  const mainArea = useRef<HTMLElement>(null);
  const find = useFindBar(currentView, mainArea, workspace);
  // The last normalised query of the palette, handed to the find bar when a result is chosen.
  const lastQuery = useRef('');
  const searchTerminals = useCallback((query: string) => {
    lastQuery.current = query;
    return workspace.current?.searchAllTerminals(query) ?? [];
  }, []);

  const { activeProject, loaded, projects } = store;
  // Callbacks that outlive a render read the latest values from here.
  const latest = useRef({ store, voice, settings });
  useEffect(() => {
    latest.current = { store, voice, settings };
  });

  const quit = useCallback(async () => {
    // Changes made within the last moments are written before the process ends.
    await Promise.race([latest.current.store.flush(), new Promise((resolve) => setTimeout(resolve, QUIT_FLUSH_LIMIT_MS))]);
    quietly(exitApp);
  }, []);

  // The close guard comes first, before anything the page shows can suggest it is ready.
  useEffect(() => {
    try {
      return onCloseRequested((request) => {
        request.preventDefault();
        if (latest.current.store.activeProject) setCloseConfirmOpen(true);
        else void quit();
      });
    } catch (error) {
      console.error('[App] cannot guard the window close:', error);
      return undefined;
    }
  }, [quit]);

  useEffect(() => quietly(writeZephraStatus), []);

  useEffect(() => {
    try {
      return adoptions.listen();
    } catch (error) {
      console.error('[App] cannot listen for terminals handed to this window:', error);
      return undefined;
    }
  }, [adoptions]);
  const handedOver = useSyncExternalStore(adoptions.subscribe, adoptions.hasWaiting);

  // Once per window: the picker opens by itself when there are projects but none is active.
  useEffect(() => {
    if (pickerAutoShown.current || !loaded) return;
    if (projects.length > 0 && !activeProject) {
      pickerAutoShown.current = true;
      setPickerOpen(true);
    }
  }, [loaded, projects.length, activeProject]);

  const projectName = activeProject?.name ?? null;
  const waiting = useSyncExternalStore(activity.subscribe, activity.waitingCount);
  const waitingText = waiting > 0 ? t('app.waitingCount', { count: waiting }) : null;
  useEffect(() => quietly(() => setWindowTitle(windowTitle(projectName, waitingText))), [projectName, waitingText]);

  // A desktop notification the user clicked: the host has raised this window; its tab comes forward.
  useEffect(() => {
    try {
      return onNotificationActivated((terminalId) => {
        setCurrentView('terminal');
        workspace.current?.revealTab(terminalId);
      });
    } catch (error) {
      console.warn('[App] notifications cannot bring their tab forward:', error);
      return undefined;
    }
  }, []);

  const chooseFolder = useCallback(async () => {
    let answer: string | string[] | null;
    try {
      answer = await openDialog({ directory: true, multiple: false, title: t('project.selectFolder') });
    } catch (error) {
      console.error('[App] the folder chooser failed:', error);
      return;
    }
    if (typeof answer !== 'string') return;
    const current = latest.current.store;
    const existing = current.projects.find((project) => project.path === answer);
    if (existing) current.setActiveProjectId(existing.id);
    else current.createProject(folderDisplayName(answer), answer);
    setPickerOpen(false);
  }, [t]);

  const openProject = useCallback(() => {
    if (latest.current.store.projects.length === 0) void chooseFolder();
    else setPickerOpen(true);
  }, [chooseFolder]);

  const terminals = useMemo(
    () =>
      delegationTerminals(
        () => new Promise<TerminalWorkspaceHandle>((resolve) => withWorkspace(resolve)),
        () => workspace.current,
        activity,
      ),
    [withWorkspace, activity],
  );
  const delegation = useDelegation({
    project: activeProject,
    settings: {
      codeAgent: settings.codeAgent,
      codeAgentModel: settings.codeAgentModel,
      ollamaUrl: settings.ollamaUrl,
      appLang: settings.appLang,
    },
    setItemStatus: store.setItemStatus,
    showTerminal: () => setCurrentView('terminal'),
    terminals,
    type: (text) => workspace.current?.writeToActiveTerminal(text),
    delegated: (itemIds, terminalId) => activity.recordDelegation(itemIds, terminalId),
  });
  const delegateItem = useCallback((item: Project['items'][number]) => delegation.delegateItem(item), [delegation]);
  const delegatePhase = useCallback((phase: Project['phases'][number]) => delegation.delegatePhase(phase), [delegation]);
  const delegationForAssistant = useMemo((): AssistantDelegation => {
    const load = () => import('./assistantDelegation').then(({ assistantDelegation }) => assistantDelegation(delegation, t));
    return { check: async (item) => (await load()).check(item), send: async (item) => (await load()).send(item) };
  }, [delegation, t]);
  const openDocument = useCallback((noteId: string) => {
    setDocumentToOpen(noteId);
    setCurrentView('docs');
  }, []);

  const newWindow = useCallback(() => {
    try {
      openNewWindow().catch((error) => console.error('Could not open a new window:', error));
    } catch (error) {
      console.error('Could not open a new window:', error);
    }
  }, []);

  const { openWith, recount, step, later } = find;
  const navigateToResult = useCallback(
    (result: SearchResult) => {
      const query = lastQuery.current;
      if (result.type === 'terminal') {
        setCurrentView('terminal');
        if (result.tabId) workspace.current?.focusTerminalAndSearch(result.tabId, query);
        later(200, () => {
          openWith(query);
          recount(query);
        });
      } else if (result.type === 'note') {
        openDocument(result.id);
        later(250, () => {
          openWith(query);
          later(150, () => {
            recount(query);
            step(query, 'next');
          });
        });
      } else {
        setCurrentView('tasks');
        later(200, () => {
          openWith(query);
          later(100, () => {
            step(query, 'next');
            recount(query);
          });
        });
      }
    },
    [openWith, recount, step, later, openDocument],
  );

  useEffect(() => {
    const run = (action: ShortcutAction) => {
      switch (action.type) {
        case 'toggleVoice':
          void latest.current.voice.toggleRecording();
          break;
        case 'toggleSearch':
          setPaletteOpen((open) => !open);
          break;
        case 'newTab':
          withWorkspace((terminals) => terminals.addTab());
          break;
        case 'closeTab':
          withWorkspace((terminals) => terminals.closeActiveTab());
          break;
        case 'toggleSidebar':
          setCollapsed((value) => !value);
          break;
        case 'newWindow':
          newWindow();
          break;
        case 'split':
          withWorkspace((terminals) => terminals.splitActivePane(action.direction));
          break;
        case 'switchTab':
          withWorkspace((terminals) => terminals.switchToTab(action.index));
          break;
      }
    };
    const platform = detectPlatform();
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event, platform, isTypingTarget(event.target));
      if (!action) return;
      // Taken before the focused element sees it, so a terminal never also acts on the keys.
      event.preventDefault();
      event.stopPropagation();
      run(action);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [newWindow, withWorkspace]);

  const dataNoticeFor = (project: Project, error: string) => (
    <DataNotice
      projectPath={project.path}
      error={error}
      onKeepCopyAndReset={store.backUpAndResetData}
      // Offered while this window still holds the project's data from before the file broke.
      onRestoreWindowCopy={project.phases.length + project.items.length + project.notes.length > 0 ? store.restoreWindowCopy : undefined}
    />
  );

  // The main Docs view opens documents asked for from outside and imports files dropped on the
  // window; the one in a split pane does neither.
  const renderDocsView = (main: boolean) =>
    activeProject && (
      <DocsView
        notes={activeProject.notes}
        projectPath={activeProject.path}
        onAddNote={store.addNote}
        onUpdateNote={store.updateNote}
        onDeleteNote={store.deleteNote}
        voice={voiceFor(main ? 'docs' : 'split')}
        selectedNoteId={main ? documentToOpen : null}
        onSelectedNoteHandled={main ? clearDocumentToOpen : undefined}
        assetColors={activeProject.assetColors}
        onUpdateAssetColor={store.updateAssetColor}
        assetFavorites={activeProject.assetFavorites}
        onToggleAssetFavorite={store.toggleAssetFavorite}
        importsWindowDrops={main}
      />
    );

  const renderSplitContent = (kind: SplitContentKind) => {
    if (!activeProject) return null;
    if (kind === 'tasks') {
      // The split's board obeys the unusable-data state like the main view.
      if (store.activeDataError) return dataNoticeFor(activeProject, store.activeDataError);
      return (
        <ProjectTasksView
          store={store}
          project={activeProject}
          voice={voiceFor('split')}
          codeAgent={settings.codeAgent}
          onDelegate={delegateItem}
        />
      );
    }
    if (kind === 'docs') return renderDocsView(false);
    return null;
  };

  const showWelcome = loaded && projects.length === 0 && currentView !== 'settings';
  const projectView = currentView === 'tasks' || currentView === 'docs';
  const showEmptyState = !showWelcome && projectView && !activeProject && projects.length > 0;
  const dataNotice = projectView && activeProject && store.activeDataError ? dataNoticeFor(activeProject, store.activeDataError) : null;
  const visible = (view: ViewName) => currentView === view && !showWelcome && !showEmptyState;
  // A terminal's mark clears once the user has seen its tab, which needs the terminal view up.
  const terminalShown = visible('terminal');
  // Before the project list is read the terminal view is up but empty: no reason yet to load it.
  if (((loaded && terminalShown) || activeProject || handedOver) && !terminalWanted) setTerminalWanted(true);
  useEffect(() => activity.setViewShown(terminalShown), [activity, terminalShown]);

  const toggleSide = useCallback(
    (panel: SidePanelName, pinned: boolean) => setSidePanel((state) => toggleSidePanel(state, panel, pinned)),
    [],
  );

  const panelFrameProps = {
    isPinned: sidePanel.pinned,
    onTogglePin: () => setSidePanel(togglePin),
    onClose: () => setSidePanel(NO_SIDE_PANEL),
  };
  // The panels show only while a project is active; each opens afresh.
  const panelFrame = sidePanel.panel && activeProject && (
    <aside className={`side-panel ${sidePanel.pinned ? 'pinned' : 'floating'}`} data-testid="side-panel">
      {sidePanel.panel === 'tasks' ? (
        <TasksSidePanelWithAgents
          activity={activity}
          {...panelFrameProps}
          phases={activeProject.phases}
          items={activeProject.items}
          onToggleItem={store.toggleItem}
          onDelegateItem={delegateItem}
          onDelegatePhase={delegatePhase}
          codeAgent={settings.codeAgent}
        />
      ) : (
        <DocsSidePanel
          {...panelFrameProps}
          notes={activeProject.notes}
          projectPath={activeProject.path}
          assetFavorites={activeProject.assetFavorites}
          assetColors={activeProject.assetColors}
        />
      )}
    </aside>
  );

  return (
    <div className="app" data-testid="app">
      <Sidebar
        currentView={currentView}
        onViewChange={setCurrentView}
        projectName={projectName}
        onOpenProject={openProject}
        onNewWindow={newWindow}
        collapsed={collapsed}
        onToggleCollapse={() => setCollapsed((value) => !value)}
      />
      <div className="app-row">
        <main className="app-main" data-testid="main" data-view={currentView} ref={mainArea}>
          {dataNotice}
          <div className="view" hidden={!terminalShown} data-testid="view-terminal">
            <TerminalActivityContext.Provider value={activity}>
              {terminalWanted && (
                <TerminalWorkspace
                  ref={attachWorkspace}
                  adoptions={adoptions}
                  cwd={activeProject?.path ?? null}
                  showCommandBar={settings.showCommandBar}
                  voice={voiceFor('terminal')}
                  fontFamily={settings.terminalFontFamily}
                  fontSize={settings.terminalFontSize}
                  renderSplitContent={renderSplitContent}
                  codeAgentModel={settings.codeAgentModel}
                  ollamaUrl={settings.ollamaUrl}
                />
              )}
            </TerminalActivityContext.Provider>
          </div>
          {activeProject && !store.activeDataError && (
            <>
              <div className="view" hidden={!visible('tasks')} data-testid="view-tasks">
                <ProjectTasksView
                  store={store}
                  project={activeProject}
                  voice={voiceFor('tasks')}
                  codeAgent={settings.codeAgent}
                  onDelegate={delegateItem}
                  externalSearchQuery={find.open ? find.text : undefined}
                />
              </div>
              <div className="view" hidden={!visible('docs')} data-testid="view-docs">
                {renderDocsView(true)}
              </div>
            </>
          )}
          {visible('settings') && (
            <div className="view">
              <SettingsView
                settings={settings}
                projectPath={activeProject?.path ?? null}
                projectName={activeProject?.name ?? null}
                onStartAgent={delegation.startAgent}
              />
            </div>
          )}
          {showWelcome && <WelcomeScreen onOpenProject={() => void chooseFolder()} />}
          {showEmptyState && <EmptyState onOpenFolder={() => void chooseFolder()} />}
          {unclaimedDictation !== null && <DictationNotice text={unclaimedDictation} onDone={dictationDone} />}
          <div className="find-bar-slot" data-testid="slot-find-bar">
            {find.open && (
              <FindBar
                ref={find.input}
                text={find.text}
                count={find.count}
                onTextChange={find.type}
                onStep={(direction) => find.step(find.text, direction)}
                onClose={find.close}
              />
            )}
          </div>
          {panelFrame && !sidePanel.pinned && (
            <>
              <div className="side-panel-backdrop" onClick={() => setSidePanel(NO_SIDE_PANEL)} />
              {panelFrame}
            </>
          )}
        </main>
        {panelFrame && sidePanel.pinned && panelFrame}
        <AssistantDock
          project={activeProject}
          currentView={currentView}
          settings={settings}
          lang={settings.appLang}
          store={store}
          voice={voiceFor('assistant')}
          sidePanel={sidePanel}
          onToggleSidePanel={toggleSide}
          delegation={delegationForAssistant}
        />
      </div>

      {pickerOpen && (
        <ProjectPicker
          favoriteProjects={store.favoriteProjects}
          recentProjects={store.recentProjects}
          otherProjects={store.otherProjects}
          activeProjectId={store.activeProjectId}
          onSelect={(id) => {
            store.setActiveProjectId(id);
            setPickerOpen(false);
          }}
          onToggleFavorite={store.toggleFavorite}
          onRemove={store.deleteProject}
          onOpenFolder={() => void chooseFolder()}
          onClose={() => setPickerOpen(false)}
        />
      )}
      {paletteOpen && activeProject && (
        <SearchPalette
          project={activeProject}
          searchTerminals={searchTerminals}
          onNavigate={navigateToResult}
          onClose={() => setPaletteOpen(false)}
        />
      )}
      {closeConfirmOpen && <CloseConfirm onCancel={() => setCloseConfirmOpen(false)} onConfirm={() => void quit()} />}
    </div>
  );
}
