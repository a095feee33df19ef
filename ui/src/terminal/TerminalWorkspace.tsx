import { forwardRef, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { listWindows, killShell } from '../lib/commands';
import { currentWindowLabel } from '../lib/window';
import { useTranslate } from '../shell/i18n';
import { hasVoiceControls, type VoiceControls, type VoiceInput } from '../shell/voice';
import { TerminalActivityContext } from './activity/activityContext';
import type { AdoptionQueue } from './adoptions';
import { CommandBar } from './CommandBar';
import { useHandOver } from './handOver';
import { ShellReadiness } from './shellReadiness';
import { paneOf, regionStyle } from './splitLayout';
import { SplitRegions, type SplitContentKind } from './SplitRegions';
import { TabContextMenu, type ContextMenuState } from './TabContextMenu';
import { TabListMenu } from './TabListMenu';
import { TabStrip } from './TabStrip';
import { TerminalPane } from './TerminalPane';
import type { FontSetting } from './terminalPaneController';
import { useCommandBars } from './useCommandBars';
import { usePaneRegistry } from './usePaneRegistry';
import { useTabRenaming } from './useTabRenaming';
import { pasteInto, useWorkspaceHandle } from './useWorkspaceHandle';
import { ResumeBar } from './ResumeBar';
import { sessionHandle, WorkspaceSession } from './workspaceSession';
import type { TerminalWorkspaceHandle } from './workspaceHandle';
import { focusedTerminalId, newTerminalId, WorkspaceStore } from './workspaceModel';
import './terminal.css';

export type { SplitContentKind };

export interface TerminalWorkspaceProps {
  /** Folder of the active project; absent when none is open. */
  cwd?: string | null;
  showCommandBar: boolean;
  /** The whole voice object also gives each command bar a voice button. */
  voice?: Pick<VoiceInput, 'transcript' | 'clearTranscript'> & Partial<VoiceControls>;
  fontFamily?: FontSetting;
  fontSize?: FontSetting;
  /** The Tasks or Docs view for the second pane of a split. */
  renderSplitContent?(kind: SplitContentKind): ReactNode;
  codeAgentModel?: string;
  ollamaUrl?: string;
  /** Hand-overs to this window that came before the workspace was mounted; without it the workspace listens itself. */
  adoptions?: AdoptionQueue;
}

const ignore = () => {};

/** Tabs, splits and command bars of one window's terminals. */
export const TerminalWorkspace = forwardRef<TerminalWorkspaceHandle, TerminalWorkspaceProps>(function TerminalWorkspace(props, ref) {
  const { cwd, showCommandBar, voice, fontFamily, fontSize, renderSplitContent, codeAgentModel, ollamaUrl, adoptions } = props;
  const t = useTranslate();
  const [store] = useState(() => new WorkspaceStore());
  const state = useSyncExternalStore(store.subscribe, store.getState, store.getState);
  const { dispatch, getState } = store;
  const { tabs, split, focusedPane } = state;
  const [session] = useState(() => new WorkspaceSession());
  const closedTabs = useSyncExternalStore(session.subscribe, session.closedCount);

  const { panes, paneRef } = usePaneRegistry();
  const bars = useCommandBars({
    cwd,
    codeAgentModel,
    ollamaUrl,
    showCommandBar,
    voice,
    focusedTerminal: () => focusedTerminalId(getState()),
    showInPane: (id, text) => panes.get(id)?.writeData(text),
  });
  const moves = useHandOver({ getState, dispatch, panes, adoptions });
  const renaming = useTabRenaming(store);
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const content = useRef<HTMLDivElement>(null);
  const slotOrder = useRef<string[]>([]);

  const addTab = useCallback(() => dispatch({ type: 'add', id: newTerminalId() }), [dispatch]);

  const [readiness] = useState(() => new ShellReadiness());
  useEffect(() => readiness.keep(tabs.map((tab) => tab.id)), [readiness, tabs]);

  const activity = useContext(TerminalActivityContext);
  const closeTab = useCallback(
    (id: string) => {
      const tab = getState().tabs.find((each) => each.id === id);
      if (tab) session.closing(tab, panes.get(id), activity?.activityOf(id));
      void killShell(id).catch(ignore);
      dispatch({ type: 'close', id });
      activity?.forget(id);
    },
    [dispatch, activity, getState, session, panes],
  );
  const saved = useMemo(
    () => sessionHandle({ session, getState, dispatch, subscribe: store.subscribe, panes, t }),
    [session, getState, dispatch, store, panes, t],
  );
  const resume = useCallback(
    (ids: string[]) => {
      for (const id of ids) {
        const line = session.takeResumeLine(id, codeAgentModel ?? '', ollamaUrl ?? '');
        if (line) void readiness.whenReady(id).then((ready) => ready && pasteInto(id, line));
      }
    },
    [session, readiness, codeAgentModel, ollamaUrl],
  );

  // Keyboard focus follows the focused terminal, unless the user is typing somewhere else.
  const focusedId = focusedTerminalId(state);
  useEffect(() => {
    if (!focusedId) return;
    const frame = requestAnimationFrame(() => {
      const active = document.activeElement;
      const free = !active || active === document.body || (content.current?.contains(active) && !active.closest('.terminal-command-bar'));
      if (free) panes.get(focusedId)?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [focusedId, focusedPane, panes]);

  useWorkspaceHandle(ref, { store, panes, readiness, addTab, closeTab, saved });

  const openContextMenu = (tabId: string, x: number, y: number) => {
    const own = currentWindowLabel();
    listWindows()
      .then((windows) => windows.filter(([label]) => label !== own))
      .catch(() => [] as [string, string][])
      .then((windows) => setContextMenu({ x, y, tabId, windows }));
  };
  const dismissContextMenu = useCallback(() => setContextMenu(null), []);

  const onPaneFocus = (id: string) => {
    bars.blur();
    const current = getState();
    const pane = paneOf(current, id);
    if (current.split && pane !== null) dispatch({ type: 'focusPane', pane });
  };

  const activeTabId = state.activeTabId;
  // Slots keep the order in which their tabs arrived, so reordering never moves a live emulator in the page.
  const slots = slotOrder.current.filter((id) => tabs.some((tab) => tab.id === id));
  for (const tab of tabs) if (!slots.includes(tab.id)) slots.push(tab.id);
  slotOrder.current = slots;

  return (
    <div className="terminal-workspace">
      <TabStrip
        state={state}
        renaming={renaming.renaming}
        tabList={
          <TabListMenu
            tabs={tabs}
            activeTabId={activeTabId}
            onSelect={(id) => dispatch({ type: 'select', id })}
            onReorder={(draggedId, targetId) => {
              const list = getState().tabs;
              const from = list.findIndex((tab) => tab.id === draggedId);
              const to = list.findIndex((tab) => tab.id === targetId);
              if (from >= 0 && to >= 0) dispatch({ type: 'move', from, to });
            }}
            onReopenClosed={closedTabs > 0 ? saved.reopenClosedTab : undefined}
          />
        }
        onSelect={(id) => dispatch({ type: 'select', id })}
        onClose={closeTab}
        onRenameStart={renaming.start}
        onRenameChange={renaming.change}
        onRenameEnd={renaming.end}
        onContextMenu={openContextMenu}
        onMove={(from, to) => dispatch({ type: 'move', from, to })}
        onDropOutside={moves.moveToNewWindow}
        onAdd={addTab}
        onSplit={(direction) => dispatch({ type: 'split', direction })}
        onCloseSplit={() => dispatch({ type: 'closeSplit' })}
        onSwap={() => dispatch({ type: 'swap' })}
      />
      <div className="terminal-content" ref={content}>
        {slots.map((id) => {
          const tab = tabs.find((candidate) => candidate.id === id)!;
          const pane = paneOf(state, tab.id);
          const visible = pane !== null;
          const focused = !!split && pane === focusedPane;
          return (
            <div
              key={tab.id}
              className={`terminal-slot${focused ? ' focused' : ''}`}
              data-slot={tab.id}
              style={visible ? regionStyle(split, pane) : { display: 'none' }}
            >
              {visible && (
                <ResumeBar
                  session={session}
                  tabId={tab.id}
                  onResume={(id) => resume([id])}
                  onResumeAll={() => resume([...session.getOffers().keys()])}
                />
              )}
              <TerminalPane
                ref={paneRef(tab.id)}
                terminalId={tab.id}
                cwd={session.folderOf(tab.id) ?? cwd}
                prelude={session.preludeOf(tab.id)}
                visible={visible}
                onFocus={() => onPaneFocus(tab.id)}
                onReady={() => readiness.started(tab.id)}
                fontFamily={fontFamily}
                fontSize={fontSize}
              />
              {visible && showCommandBar && <CommandBar {...bars.barProps(tab.id)} voice={hasVoiceControls(voice) ? voice : undefined} />}
            </div>
          );
        })}
        <SplitRegions state={state} store={store} content={content} projectOpen={!!cwd} renderSplitContent={renderSplitContent} />
        {moves.refusal !== null && (
          <div className="terminal-notice" role="alert">
            {t('terminal.moveFailed', { error: moves.refusal })}
          </div>
        )}
        {tabs.length === 0 && (
          <div className="terminal-empty">
            <div className="terminal-empty-title">{t('terminal.noTerminal')}</div>
            <button type="button" onClick={addTab}>
              {t('terminal.newTerminal')}
            </button>
          </div>
        )}
      </div>
      {contextMenu && (
        <TabContextMenu
          menu={contextMenu}
          onRename={() => renaming.start(contextMenu.tabId)}
          onMoveToNewWindow={() => moves.moveToNewWindow(contextMenu.tabId)}
          onSendToWindow={(label) => moves.sendToWindow(contextMenu.tabId, label)}
          onCloseTab={() => closeTab(contextMenu.tabId)}
          onDismiss={dismissContextMenu}
        />
      )}
    </div>
  );
});
