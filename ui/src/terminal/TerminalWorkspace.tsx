import {
  forwardRef,
  useCallback,
  useContext,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { listWindows, killShell, writeToPty } from '../lib/commands';
import { currentWindowLabel } from '../lib/window';
import { useTranslate } from '../shell/i18n';
import { hasVoiceControls, type VoiceControls, type VoiceInput } from '../shell/voice';
import { TerminalActivityContext } from './activity/activityContext';
import type { AdoptionQueue } from './adoptions';
import { CommandBar } from './CommandBar';
import { useHandOver } from './handOver';
import { followDrag } from './pointerDrag';
import { bracketedPaste } from '../agents/safeTyping';
import { searchHandle } from './searchHandle';
import { ShellReadiness } from './shellReadiness';
import { dividerStyle, paneOf, ratioAt, regionStyle } from './splitLayout';
import { SplitPicker } from './SplitPicker';
import { TabContextMenu, type ContextMenuState } from './TabContextMenu';
import { TabListMenu } from './TabListMenu';
import { TabStrip, type Renaming } from './TabStrip';
import { TerminalPane, type TerminalPaneHandle } from './TerminalPane';
import type { FontSetting } from './terminalPaneController';
import { useCommandBars } from './useCommandBars';
import type { TerminalWorkspaceHandle } from './workspaceHandle';
import { focusedTerminalId, newTerminalId, WorkspaceStore, type SplitDirection } from './workspaceModel';
import './terminal.css';

export type SplitContentKind = 'tasks' | 'docs';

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

/**
 * Sends the text to terminal `id` as one bracketed paste. A closing line feed is the Enter key:
 * inside the paste a shell or an agent would only insert it as a line break, and the command would wait.
 */
function pasteInto(id: string, text: string): void {
  const submit = text.endsWith('\n');
  const body = submit ? text.slice(0, -1) : text;
  void writeToPty(id, `${bracketedPaste(body)}${submit ? '\r' : ''}`).catch(ignore);
}

/** Tabs, splits and command bars of one window's terminals. */
export const TerminalWorkspace = forwardRef<TerminalWorkspaceHandle, TerminalWorkspaceProps>(function TerminalWorkspace(props, ref) {
  const { cwd, showCommandBar, voice, fontFamily, fontSize, renderSplitContent, codeAgentModel, ollamaUrl, adoptions } = props;
  const t = useTranslate();
  const [store] = useState(() => new WorkspaceStore());
  const state = useSyncExternalStore(store.subscribe, store.getState, store.getState);
  const { dispatch, getState } = store;
  const { tabs, split, focusedPane } = state;

  const panes = useRef(new Map<string, TerminalPaneHandle>());
  const paneRefs = useRef(new Map<string, (handle: TerminalPaneHandle | null) => void>());
  const paneRef = (id: string) => {
    let callback = paneRefs.current.get(id);
    if (!callback) {
      callback = (handle) => {
        if (handle) panes.current.set(id, handle);
        else {
          panes.current.delete(id);
          paneRefs.current.delete(id);
        }
      };
      paneRefs.current.set(id, callback);
    }
    return callback;
  };

  const bars = useCommandBars({
    cwd,
    codeAgentModel,
    ollamaUrl,
    showCommandBar,
    voice,
    focusedTerminal: () => focusedTerminalId(getState()),
    showInPane: (id, text) => panes.current.get(id)?.writeData(text),
  });
  const moves = useHandOver({ getState, dispatch, panes: panes.current, adoptions });
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const [dividerActive, setDividerActive] = useState(false);
  const content = useRef<HTMLDivElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const slotOrder = useRef<string[]>([]);

  // Read by the end of a rename, which a blur right after Enter would otherwise run a second time.
  const renamingNow = useRef<Renaming | null>(null);
  useLayoutEffect(() => {
    renamingNow.current = renaming;
  });

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  const addTab = useCallback(() => dispatch({ type: 'add', id: newTerminalId() }), [dispatch]);

  const [readiness] = useState(() => new ShellReadiness());
  useEffect(() => readiness.keep(tabs.map((tab) => tab.id)), [readiness, tabs]);

  const activity = useContext(TerminalActivityContext);
  const closeTab = useCallback(
    (id: string) => {
      void killShell(id).catch(ignore);
      dispatch({ type: 'close', id });
      activity?.forget(id);
    },
    [dispatch, activity],
  );

  // Keyboard focus follows the focused terminal, unless the user is typing somewhere else.
  const focusedId = focusedTerminalId(state);
  useEffect(() => {
    if (!focusedId) return;
    const frame = requestAnimationFrame(() => {
      const active = document.activeElement;
      const free = !active || active === document.body || (content.current?.contains(active) && !active.closest('.terminal-command-bar'));
      if (free) panes.current.get(focusedId)?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [focusedId, focusedPane]);

  useImperativeHandle(
    ref,
    (): TerminalWorkspaceHandle => ({
      addTab,
      closeActiveTab: () => {
        const id = focusedTerminalId(getState());
        if (id) closeTab(id);
      },
      switchToTab: (index) => dispatch({ type: 'switchTo', index }),
      revealTab: (id) => dispatch({ type: 'reveal', id }),
      splitActivePane: (direction: SplitDirection) => dispatch({ type: 'split', direction }),
      closeSplitPane: () => dispatch({ type: 'closeSplit' }),
      writeToActiveTerminal: (text) => {
        const id = focusedTerminalId(getState());
        if (!id) return null;
        pasteInto(id, text);
        return id;
      },
      writeToTerminal: (id, text) => {
        if (!getState().tabs.some((tab) => tab.id === id)) return false;
        pasteInto(id, text);
        return true;
      },
      focusedTerminal: () => {
        const state = getState();
        const id = focusedTerminalId(state);
        const tab = state.tabs.find((each) => each.id === id);
        return tab ? { id: tab.id, name: tab.name } : null;
      },
      whenReady: (id) => readiness.whenReady(id),
      openTab: async () => {
        const id = newTerminalId();
        dispatch({ type: 'add', id });
        return (await readiness.whenReady(id)) ? id : null;
      },
      ...searchHandle({
        getState,
        panes: panes.current,
        reveal: (id) => dispatch({ type: 'reveal', id }),
        later,
      }),
    }),
    [addTab, closeTab, dispatch, getState, later, readiness],
  );

  const openContextMenu = (tabId: string, x: number, y: number) => {
    const own = currentWindowLabel();
    listWindows()
      .then((windows) => windows.filter(([label]) => label !== own))
      .catch(() => [] as [string, string][])
      .then((windows) => setContextMenu({ x, y, tabId, windows }));
  };
  const dismissContextMenu = useCallback(() => setContextMenu(null), []);

  const endRename = (keep: boolean) => {
    const current = renamingNow.current;
    if (!current) return;
    renamingNow.current = null;
    setRenaming(null);
    if (keep) dispatch({ type: 'rename', id: current.id, name: current.text });
  };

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

  const onPaneFocus = (id: string) => {
    bars.blur();
    const current = getState();
    const pane = paneOf(current, id);
    if (current.split && pane !== null) dispatch({ type: 'focusPane', pane });
  };

  const activeTabId = state.activeTabId;
  const emptySecondPane = split?.secondPaneType === 'terminal' && !split.secondTabId;
  // Slots keep the order in which their tabs arrived, so reordering never moves a live emulator in the page.
  const slots = slotOrder.current.filter((id) => tabs.some((tab) => tab.id === id));
  for (const tab of tabs) if (!slots.includes(tab.id)) slots.push(tab.id);
  slotOrder.current = slots;

  return (
    <div className="terminal-workspace">
      <TabStrip
        state={state}
        renaming={renaming}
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
          />
        }
        onSelect={(id) => dispatch({ type: 'select', id })}
        onClose={closeTab}
        onRenameStart={(id) => {
          const tab = getState().tabs.find((candidate) => candidate.id === id);
          if (tab) setRenaming({ id, text: tab.name });
        }}
        onRenameChange={(text) => setRenaming((current) => (current ? { ...current, text } : current))}
        onRenameEnd={endRename}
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
              <TerminalPane
                ref={paneRef(tab.id)}
                terminalId={tab.id}
                cwd={cwd}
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
        {split && tabs.length > 0 && split.secondPaneType !== 'terminal' && (
          <div
            className={`terminal-split-view${focusedPane === 1 ? ' focused' : ''}`}
            data-split-view={split.secondPaneType}
            style={regionStyle(split, 1)}
            onMouseDownCapture={() => dispatch({ type: 'focusPane', pane: 1 })}
          >
            {renderSplitContent?.(split.secondPaneType)}
          </div>
        )}
        {split && tabs.length > 0 && emptySecondPane && (
          <SplitPicker
            projectOpen={!!cwd}
            tabs={tabs.filter((tab) => tab.id !== activeTabId)}
            focused={focusedPane === 1}
            style={regionStyle(split, 1)}
            onFocus={() => dispatch({ type: 'focusPane', pane: 1 })}
            onShowView={(view) => dispatch({ type: 'showInSecondPane', content: view })}
            onShowTab={(tabId) => dispatch({ type: 'showInSecondPane', content: { tabId } })}
            onNewTerminal={() => dispatch({ type: 'addToSecondPane', id: newTerminalId() })}
          />
        )}
        {split && tabs.length > 0 && (
          <div
            className={`terminal-divider ${split.direction}${dividerActive ? ' active' : ''}`}
            style={dividerStyle(split)}
            onMouseDown={startDividerDrag}
          />
        )}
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
          onRename={() => {
            const tab = getState().tabs.find((candidate) => candidate.id === contextMenu.tabId);
            if (tab) setRenaming({ id: tab.id, text: tab.name });
          }}
          onMoveToNewWindow={() => moves.moveToNewWindow(contextMenu.tabId)}
          onSendToWindow={(label) => moves.sendToWindow(contextMenu.tabId, label)}
          onCloseTab={() => closeTab(contextMenu.tabId)}
          onDismiss={dismissContextMenu}
        />
      )}
    </div>
  );
});
