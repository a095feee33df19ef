import { lazy, Suspense, useCallback, useState } from 'react';
import type { Project } from '../project';
import { loadViewTexts } from '../shell/i18n';
import { usePaneResize } from '../shell/usePaneResize';
import type { VoiceInput } from '../shell/voice';
import type { ContextView } from './AssistantPanel';
import type { AssistantDelegation } from './delegationRequest';
import { clampWidth, INITIAL_PANEL_WIDTH, togglePinned, type DockMode } from './dockState';
import { ToolSidebar } from './ToolSidebar';
import type { AssistantInputs, AssistantSettings } from './useAssistant';
import './assistant.css';

const AssistantChat = lazy(async () => {
  const [{ AssistantChat: Chat }] = await Promise.all([import('./AssistantChat'), loadViewTexts()]);
  return { default: Chat };
});

export type SidePanelName = 'tasks' | 'docs';

export interface AssistantDockProps {
  project: Project | null;
  currentView: ContextView;
  settings: AssistantSettings & { setLlmModel(model: string): void };
  lang: string;
  store: AssistantInputs['store'];
  voice: VoiceInput;
  /** Hands a task to the coding agent, once the user has agreed in the chat. */
  delegation?: AssistantDelegation;
  /** The shell's workspace side panel. */
  sidePanel: { panel: SidePanelName | null; pinned: boolean };
  onToggleSidePanel(panel: SidePanelName, pinned: boolean): void;
  apiBases?: AssistantInputs['apiBases'];
}

/**
 * The assistant at the window's right edge: the tool sidebar, always shown, and the chat panel,
 * floating over the main area or docked beside it, resizable by its left edge.
 */
export function AssistantDock(props: AssistantDockProps) {
  const { sidePanel, onToggleSidePanel, settings } = props;
  const [mode, setMode] = useState<DockMode>('collapsed');
  const open = mode !== 'collapsed';
  // The conversation, its provider clients and the panel (with the Markdown renderer it brings) are
  // loaded when the assistant is first opened.
  const [everOpened, setEverOpened] = useState(open);
  if (open && !everOpened) setEverOpened(true);
  const [width, setWidth] = useState(INITIAL_PANEL_WIDTH);
  // The panel sits at the right edge: it grows as its left edge is dragged to the left.
  const startResize = usePaneResize(width, setWidth, (startWidth, travel) => clampWidth(startWidth - travel));

  const onAssistant = useCallback(() => {
    if (open) return setMode('collapsed');
    setMode(sidePanel.pinned ? 'pinned' : 'overlay');
    if (sidePanel.panel) onToggleSidePanel(sidePanel.panel, false);
  }, [open, sidePanel, onToggleSidePanel]);

  const onSidePanel = useCallback(
    (panel: SidePanelName) => {
      onToggleSidePanel(panel, mode === 'pinned' || sidePanel.pinned);
      if (open) setMode('collapsed');
    },
    [mode, open, sidePanel.pinned, onToggleSidePanel],
  );

  return (
    <div className={`assistant-dock ${mode}`} data-testid="assistant-dock" data-mode={mode}>
      {mode === 'overlay' && <div className="assistant-backdrop" onClick={() => setMode('collapsed')} data-testid="assistant-backdrop" />}
      <aside className={`assistant-panel ${mode}`} hidden={!open} style={{ width }} data-testid="assistant-panel">
        <div className="assistant-resize" onPointerDown={startResize} data-testid="assistant-resize" />
        {everOpened && (
          <Suspense fallback={null}>
            <AssistantChat
              inputs={{
                project: props.project,
                settings,
                lang: props.lang,
                store: props.store,
                delegation: props.delegation,
                apiBases: props.apiBases,
                visible: open,
              }}
              currentView={props.currentView}
              provider={settings.llmProvider}
              model={settings.llmModel}
              setModel={settings.setLlmModel}
              pinned={mode === 'pinned'}
              onTogglePin={() => setMode(togglePinned)}
              onClose={() => setMode('collapsed')}
              voice={props.voice}
            />
          </Suspense>
        )}
      </aside>
      <ToolSidebar
        assistantOpen={open}
        onAssistant={onAssistant}
        hasProject={props.project !== null}
        sidePanel={sidePanel.panel}
        onSidePanel={onSidePanel}
        voice={props.voice}
      />
    </div>
  );
}
