import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { FileText, ListTodo, Plus, SquareTerminal } from 'lucide-react';
import { listWindows, openNewWindowWithTerminal, sendTerminalToWindow, killShell, writeToPty } from '../lib/commands';
import { listen } from '../lib/events';
import { currentWindowLabel } from '../lib/window';
import { useTranslate } from '../shell/i18n';
import { hasVoiceControls, type VoiceControls, type VoiceInput } from '../shell/voice';
import { planSubmit, type RefusedSubmit, type Shortcut } from './agentCommands';
import { CommandBar, growToContent, resetHeight } from './CommandBar';
import { handOver } from './handOver';
import { followDrag } from './pointerDrag';
import { bracketedPaste, terminalSafeText } from './safeTyping';
import { TabContextMenu, type ContextMenuState } from './TabContextMenu';
import { TabListMenu } from './TabListMenu';
import { TabStrip, type Renaming } from './TabStrip';
import { TerminalPane, type TerminalPaneHandle } from './TerminalPane';
import type { FontSetting } from './terminalPaneController';
import type { TerminalWorkspaceHandle } from './workspaceHandle';
import {
  focusedTerminalId,
  isTabVisible,
  newTerminalId,
  WorkspaceStore,
  type PaneIndex,
  type Split,
  type SplitDirection,
  type WorkspaceState,
} from './workspaceModel';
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
  /** Data of the active project, absent when none is open. The views in the split render them. */
  phases?: readonly unknown[];
  items?: readonly unknown[];
  notes?: readonly unknown[];
  /** The Tasks or Docs view for the second pane of a split. */
  renderSplitContent?(kind: SplitContentKind): ReactNode;
  codeAgent?: string;
  codeAgentModel?: string;
  ollamaUrl?: string;
}

/** What the command bar says when it refuses to type an agent line. */
const REFUSALS = {
  folder: 'terminal.unsafeFolder',
  model: 'terminal.unsafeModel',
  ollamaUrl: 'terminal.unsafeOllamaUrl',
} as const satisfies Record<RefusedSubmit['refused'], string>;
/** The help text is shown after the shell has printed its new prompt. */
const HELP_DELAY_MS = 100;
/** The highlight waits until the revealed pane has been laid out. */
const SEARCH_AFTER_FOCUS_MS = 150;
/** How long the workspace says why a tab could not be moved. */
const NOTICE_MS = 6000;

const ignore = () => {};

/** Position of a region in the content area; the first pane takes the top-left one unless swapped. */
function regionStyle(split: Split | null, pane: PaneIndex): CSSProperties {
  if (!split) return { inset: 0 };
  const topLeft = (pane === 0) !== split.swapped;
  const first = split.ratio * 100;
  const size = topLeft ? `calc(${first}% - 2px)` : `calc(${100 - first}% - 2px)`;
  if (split.direction === 'vertical') return topLeft ? { top: 0, bottom: 0, left: 0, width: size } : { top: 0, bottom: 0, right: 0, width: size };
  return topLeft ? { left: 0, right: 0, top: 0, height: size } : { left: 0, right: 0, bottom: 0, height: size };
}

function dividerStyle(split: Split): CSSProperties {
  const at = `calc(${split.ratio * 100}% - 2px)`;
  return split.direction === 'vertical' ? { top: 0, bottom: 0, left: at, width: 4 } : { left: 0, right: 0, top: at, height: 4 };
}

/** The pane a tab is shown in, or null when it is hidden. */
function paneOf(state: WorkspaceState, id: string): PaneIndex | null {
  if (id === state.activeTabId) return 0;
  return isTabVisible(state, id) ? 1 : null;
}

export const TerminalWorkspace = forwardRef<TerminalWorkspaceHandle, TerminalWorkspaceProps>(function TerminalWorkspace(
  props,
  ref,
) {
  const { cwd, showCommandBar, voice, fontFamily, fontSize, renderSplitContent, codeAgentModel = '' } = props;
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

  const [commandTexts, setCommandTexts] = useState<Record<string, string>>({});
  const [commandErrors, setCommandErrors] = useState<Record<string, RefusedSubmit>>({});
  const commandInputs = useRef(new Map<string, HTMLTextAreaElement>());
  const [focusedBar, setFocusedBar] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const [dividerActive, setDividerActive] = useState(false);
  const [notice, setNotice] = useState<{ text: string } | null>(null);
  const content = useRef<HTMLDivElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const slotOrder = useRef<string[]>([]);

  // Values read by callbacks that outlive a render.
  const latest = useRef({ props, commandTexts, focusedBar, renaming });
  useLayoutEffect(() => {
    latest.current = { props, commandTexts, focusedBar, renaming };
  });

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const later = (ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  };

  const addTab = useCallback(() => dispatch({ type: 'add', id: newTerminalId() }), [dispatch]);

  const closeTab = useCallback(
    (id: string) => {
      void killShell(id).catch(ignore);
      dispatch({ type: 'close', id });
    },
    [dispatch],
  );

  /** Moves the tab's session to another window; the tab leaves only once the host has taken it. */
  const moveTab = useCallback(
    (id: string, send: (name: string) => Promise<unknown>) => {
      const tab = getState().tabs.find((candidate) => candidate.id === id);
      if (!tab) return;
      void handOver(panes.current.get(id), () => send(tab.name)).then((result) => {
        if (result.sent) {
          dispatch({ type: 'remove', id });
          return;
        }
        const shown = { text: result.error };
        setNotice(shown);
        later(NOTICE_MS, () => setNotice((current) => (current === shown ? null : current)));
      });
    },
    [dispatch, getState],
  );
  const moveToNewWindow = useCallback(
    (id: string) => moveTab(id, (name) => openNewWindowWithTerminal(id, name)),
    [moveTab],
  );
  const sendToWindow = useCallback(
    (id: string, label: string) => moveTab(id, (name) => sendTerminalToWindow(id, name, label)),
    [moveTab],
  );

  const setCommandError = (id: string, error: RefusedSubmit | null) =>
    setCommandErrors((errors) => {
      if (!error && !errors[id]) return errors;
      const { [id]: _dropped, ...others } = errors;
      return error ? { ...others, [id]: error } : others;
    });
  const setCommandText = (id: string, text: string) => {
    setCommandTexts((texts) => ({ ...texts, [id]: text }));
    setCommandError(id, null);
  };

  const submitCommand = (id: string, shortcut?: Shortcut['command']) => {
    const { props: current, commandTexts: texts } = latest.current;
    const plan = planSubmit(shortcut ?? texts[id] ?? '', {
      cwd: current.cwd,
      model: current.codeAgentModel,
      ollamaUrl: current.ollamaUrl,
    });
    if (!plan) return;
    if ('refused' in plan) {
      // The text stays in the bar, and the bar says why nothing was sent.
      setCommandError(id, plan);
      return;
    }
    void writeToPty(id, plan.send).catch(ignore);
    const { show } = plan;
    if (show) later(HELP_DELAY_MS, () => panes.current.get(id)?.writeData(show));
    setCommandText(id, '');
    const input = commandInputs.current.get(id);
    if (input) resetHeight(input);
  };

  // A finished transcript goes to the focused command bar, or else is typed into the focused terminal.
  const transcript = voice?.transcript ?? '';
  useEffect(() => {
    const current = latest.current.props.voice;
    if (!transcript || !current) return;
    // Text spoken into the assistant or a document editor is theirs.
    if (document.activeElement?.closest('.assistant-panel, .assistant-sidebar, .docs-editor')) return;
    const bar = latest.current.focusedBar;
    if (latest.current.props.showCommandBar && bar) {
      const text = latest.current.commandTexts[bar] ?? '';
      setCommandText(bar, text ? `${text} ${transcript}` : transcript);
      const input = commandInputs.current.get(bar);
      if (input) requestAnimationFrame(() => growToContent(input));
    } else {
      const id = focusedTerminalId(getState());
      const typed = terminalSafeText(transcript, 'keys');
      if (id && typed.ok) void writeToPty(id, typed.text).catch(ignore);
    }
    current.clearTranscript();
  }, [transcript, getState]);

  // A terminal handed over from another window.
  useEffect(() => {
    try {
      return listen('adopt-terminal', (payload) => {
        let tab: unknown;
        try {
          tab = JSON.parse(payload);
        } catch {
          return;
        }
        const { id, name } = (tab ?? {}) as { id?: unknown; name?: unknown };
        if (typeof id === 'string' && id && typeof name === 'string') dispatch({ type: 'adopt', id, name });
      });
    } catch (error) {
      console.error('[Terminal] cannot listen for hand-overs:', error);
      return undefined;
    }
  }, [dispatch]);

  // Keyboard focus follows the focused terminal, unless the user is typing somewhere else.
  const focusedId = focusedTerminalId(state);
  useEffect(() => {
    if (!focusedId) return;
    const frame = requestAnimationFrame(() => {
      const active = document.activeElement;
      const free =
        !active ||
        active === document.body ||
        (content.current?.contains(active) && !active.closest('.terminal-command-bar'));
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
      splitActivePane: (direction: SplitDirection) => dispatch({ type: 'split', direction }),
      closeSplitPane: () => dispatch({ type: 'closeSplit' }),
      writeToActiveTerminal: (text) => {
        const id = focusedTerminalId(getState());
        if (!id) return;
        // A closing line feed is the Enter key: inside the paste a shell or an agent would only
        // insert it as a line break, and the command would wait.
        const submit = text.endsWith('\n');
        const body = submit ? text.slice(0, -1) : text;
        void writeToPty(id, `${bracketedPaste(body)}${submit ? '\r' : ''}`).catch(ignore);
      },
      searchAllTerminals: (query) => {
        if (!query) return [];
        return getState().tabs.flatMap((tab) => {
          const pane = panes.current.get(tab.id);
          const matches = pane?.getBufferMatches(query, 3) ?? [];
          return matches.length > 0 ? [{ tabId: tab.id, tabName: tab.name, matches }] : [];
        });
      },
      focusTerminalAndSearch: (tabId, query) => {
        dispatch({ type: 'reveal', id: tabId });
        if (query) later(SEARCH_AFTER_FOCUS_MS, () => panes.current.get(tabId)?.searchHighlight(query));
      },
      clearAllSearchHighlights: () => panes.current.forEach((pane) => pane.searchClear()),
      searchActiveTerminal: (query, direction = 'next') => {
        if (!query) return;
        const pane = panes.current.get(focusedTerminalId(getState()));
        if (direction === 'prev') pane?.searchHighlightPrev(query);
        else pane?.searchHighlight(query);
      },
      getActiveTerminalMatchCount: (query) => {
        if (!query) return 0;
        return panes.current.get(focusedTerminalId(getState()))?.getMatchCount(query) ?? 0;
      },
    }),
    [addTab, closeTab, dispatch, getState],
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
    const current = latest.current.renaming;
    if (!current) return;
    latest.current.renaming = null;
    setRenaming(null);
    if (keep) dispatch({ type: 'rename', id: current.id, name: current.text });
  };

  const startDividerDrag = (event: React.MouseEvent) => {
    event.preventDefault();
    setDividerActive(true);
    const ratioAt = (x: number, y: number) => {
      const box = content.current!.getBoundingClientRect();
      const vertical = getState().split?.direction === 'vertical';
      return vertical ? (x - box.left) / box.width : (y - box.top) / box.height;
    };
    followDrag(event, {
      starts: () => true,
      onMove: (x, y) => dispatch({ type: 'setRatio', ratio: ratioAt(x, y) }),
      onEnd: () => setDividerActive(false),
    });
  };

  const onPaneFocus = (id: string) => {
    setFocusedBar(null);
    const current = getState();
    const pane = paneOf(current, id);
    if (current.split && pane !== null) dispatch({ type: 'focusPane', pane });
  };

  const projectOpen = !!cwd;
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
        onDropOutside={moveToNewWindow}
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
                fontFamily={fontFamily}
                fontSize={fontSize}
              />
              {visible && showCommandBar && (
                <CommandBar
                  tabId={tab.id}
                  text={commandTexts[tab.id] ?? ''}
                  error={
                    commandErrors[tab.id] &&
                    t(REFUSALS[commandErrors[tab.id].refused], { code: commandErrors[tab.id].code })
                  }
                  model={codeAgentModel}
                  onChange={(text) => setCommandText(tab.id, text)}
                  onSubmit={(shortcut) => submitCommand(tab.id, shortcut)}
                  onFocusChange={(focusedNow) =>
                    setFocusedBar((current) => (focusedNow ? tab.id : current === tab.id ? null : current))
                  }
                  inputRef={(element) => {
                    if (element) commandInputs.current.set(tab.id, element);
                    else commandInputs.current.delete(tab.id);
                  }}
                  voice={hasVoiceControls(voice) ? voice : undefined}
                />
              )}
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
          <div
            className={`terminal-picker${focusedPane === 1 ? ' focused' : ''}`}
            style={regionStyle(split, 1)}
            onMouseDownCapture={() => dispatch({ type: 'focusPane', pane: 1 })}
          >
            <div className="terminal-picker-title">{t('terminal.selectView')}</div>
            <div className="terminal-picker-choices">
              {projectOpen && (
                <button type="button" onClick={() => dispatch({ type: 'showInSecondPane', content: 'tasks' })}>
                  <ListTodo size={14} /> {t('sidebar.roadmap')}
                </button>
              )}
              {projectOpen && (
                <button type="button" onClick={() => dispatch({ type: 'showInSecondPane', content: 'docs' })}>
                  <FileText size={14} /> {t('sidebar.knowledge')}
                </button>
              )}
              {tabs
                .filter((tab) => tab.id !== activeTabId)
                .map((tab) => (
                  <button
                    type="button"
                    key={tab.id}
                    onClick={() => dispatch({ type: 'showInSecondPane', content: { tabId: tab.id } })}
                  >
                    <SquareTerminal size={14} /> {tab.name}
                  </button>
                ))}
              <button type="button" onClick={() => dispatch({ type: 'addToSecondPane', id: newTerminalId() })}>
                <Plus size={14} /> {t('terminal.newTerminal')}
              </button>
            </div>
          </div>
        )}
        {split && tabs.length > 0 && (
          <div
            className={`terminal-divider ${split.direction}${dividerActive ? ' active' : ''}`}
            style={dividerStyle(split)}
            onMouseDown={startDividerDrag}
          />
        )}
        {notice && (
          <div className="terminal-notice" role="alert">
            {t('terminal.moveFailed', { error: notice.text })}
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
          onMoveToNewWindow={() => moveToNewWindow(contextMenu.tabId)}
          onSendToWindow={(label) => sendToWindow(contextMenu.tabId, label)}
          onCloseTab={() => closeTab(contextMenu.tabId)}
          onDismiss={dismissContextMenu}
        />
      )}
    </div>
  );
});
