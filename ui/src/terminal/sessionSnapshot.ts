// A window's terminals as the saved session holds them, and back: the tabs, the split, the closed
// tabs, and each tab's output. Pure functions; the workspace and the app's session hook use them.
import type { SavedTab } from '../lib/commands';
import { isAgentSessionId, type RunningAgent } from '../agents/agentResume';
import { clampRatio, nextTabName, type PaneIndex, type Split, type Tab, type WorkspaceState } from './workspaceModel';

/** A tab's output is kept up to this many lines (scrollback and screen) … */
export const OUTPUT_LINES = 2000;
/** … and this many bytes (UTF-8), its oldest lines cut first. */
export const OUTPUT_BYTES = 1024 * 1024;
/** So many closed tabs can be reopened, the most recent last. */
export const CLOSED_TABS_KEPT = 10;

/** The split and the focused pane, as the session keeps them. */
export interface SavedLayout {
  split: Split | null;
  focusedPane: PaneIndex;
}

export interface SavedWorkspace {
  tabs: SavedTab[];
  activeTab: string | null;
  layout: SavedLayout;
  closedTabs: SavedTab[];
}

/** What the serialize add-on offers. */
export interface Serializer {
  serialize(options?: { scrollback?: number; excludeModes?: boolean; excludeAltBuffer?: boolean }): string;
}

/**
 * The tab's output with its colours, at most OUTPUT_LINES lines and OUTPUT_BYTES bytes. The terminal's
 * modes (bracketed paste, application keys) are left out: they belong to programs that will not be
 * running when the output comes back; so is a full-screen program's screen.
 */
export function serializeOutput(serializer: Serializer, rows: number): string {
  const text = serializer.serialize({ scrollback: Math.max(0, OUTPUT_LINES - rows), excludeModes: true, excludeAltBuffer: true });
  return lastBytes(text, OUTPUT_BYTES);
}

/** The end of `text` that fits in `limit` UTF-8 bytes, starting at a line start ("" when no line fits). */
export function lastBytes(text: string, limit: number): string {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= limit) return text;
  // A line feed is one byte that no multi-byte character contains: the cut after it is a character boundary.
  const start = bytes.indexOf(0x0a, bytes.length - limit - 1);
  return start < 0 ? '' : new TextDecoder().decode(bytes.subarray(start + 1));
}

// A control sequence (CSI), a string sequence (OSC, DCS, SOS, PM, APC: up to its end or the next ESC),
// any other escape, and the control characters that are neither layout nor backspace (C1 included).
const CONTROLS =
  /\x1b\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]|\x1b[\]PX^_][^\x07\x1b]*(?:\x07|\x1b\\)?|\x1b[\x20-\x2f]*[\x30-\x7e]?|[\x00-\x07\x0b\x0c\x0e-\x1a\x1c-\x1f\x7f-\x9f]/g;
// Colours, cursor moves and erasing: what the serialize add-on writes, none of which makes the terminal answer.
const DISPLAY_ONLY = /^\x1b\[[0-9;:]*[A-HJKXm]$/;

/**
 * Saved output as it may be shown again: only text, colours, cursor moves and erasing. The file could
 * have been edited, and a terminal answers some sequences (a position report, its name) by typing
 * into the shell; none of those may run.
 */
export function displayOnly(output: string): string {
  return output.replace(CONTROLS, (found) => (DISPLAY_ONLY.test(found) ? found : ''));
}

const RESET = '\x1b[0m';
const DIM = '\x1b[2m';

/** Text of others (a folder name) as one plain line: control characters go. */
export const plainLine = (text: string) => text.replace(/[\x00-\x1f\x7f-\x9f]/g, '');

/**
 * What a restored tab shows before its new shell's first output: the earlier output, a thin divider
 * with its label, and the notes (a folder that is gone), each on a line of its own.
 */
export function restoredPrelude(output: string | undefined, divider: string, notes: readonly string[] = []): string {
  const shown = output ? displayOnly(output) : '';
  const earlier = shown ? `${shown}${RESET}${shown.endsWith('\n') ? '' : '\r\n'}` : '';
  const line = `${DIM}────── ${plainLine(divider)} ──────${RESET}\r\n`;
  return `${earlier}${line}${notes.map((note) => `${plainLine(note)}\r\n`).join('')}`;
}

const agentOf = (agent: RunningAgent | undefined): SavedTab['agent'] =>
  agent ? { program: agent.program, sessionId: isAgentSessionId(agent.sessionId) ? agent.sessionId : null } : undefined;

/** The tab as saved, with the agent the page started in it (when it knows one). */
export function savedTab(tab: Tab, agent?: RunningAgent): SavedTab {
  const saved: SavedTab = { terminalId: tab.id, name: tab.name };
  if (agent) saved.agent = agentOf(agent);
  return saved;
}

/** The workspace as the session keeps it. */
export function savedWorkspace(
  state: WorkspaceState,
  closed: readonly SavedTab[],
  agents: ReadonlyMap<string, RunningAgent> = new Map(),
): SavedWorkspace {
  return {
    tabs: state.tabs.map((tab) => savedTab(tab, agents.get(tab.id))),
    activeTab: state.activeTabId || null,
    layout: { split: state.split, focusedPane: state.focusedPane },
    closedTabs: closed.slice(-CLOSED_TABS_KEPT),
  };
}

const DIRECTIONS = new Set(['vertical', 'horizontal']);
const PANE_TYPES = new Set(['terminal', 'tasks', 'docs']);
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** A terminal id the page may give the host again: a non-empty word of letters, digits and _ . -. */
export const isTerminalId = (value: unknown): value is string => typeof value === 'string' && /^[\w.-]{1,128}$/.test(value);

/** The saved tabs that can come back: each id once, names cleaned (a tab without one gets "Terminal N"). */
export function restoredTabs(saved: readonly unknown[]): Tab[] {
  const tabs: Tab[] = [];
  for (const entry of saved) {
    if (!isRecord(entry) || !isTerminalId(entry.terminalId) || tabs.some((tab) => tab.id === entry.terminalId)) continue;
    const name = typeof entry.name === 'string' ? plainLine(entry.name).trim().slice(0, 200) : '';
    tabs.push({ id: entry.terminalId, name: name || nextTabName(tabs) });
  }
  return tabs;
}

/**
 * The workspace that a saved window comes back as. Whatever in the layout does not fit (a pane type
 * this version lacks, a tab that is not there, a ratio out of range) falls back to the plain value.
 */
export function restoredWorkspace(saved: { tabs: readonly unknown[]; activeTab?: unknown; layout?: unknown }): WorkspaceState {
  const tabs = restoredTabs(saved.tabs);
  if (tabs.length === 0) return { tabs, activeTabId: '', split: null, focusedPane: 0 };
  const activeTabId = tabs.find((tab) => tab.id === saved.activeTab)?.id ?? tabs[0].id;
  const layout = isRecord(saved.layout) ? saved.layout : {};
  const raw = isRecord(layout.split) ? layout.split : null;
  let split: Split | null = null;
  if (raw && DIRECTIONS.has(raw.direction as string)) {
    const secondPaneType = PANE_TYPES.has(raw.secondPaneType as string) ? (raw.secondPaneType as Split['secondPaneType']) : 'terminal';
    const second = tabs.find((tab) => tab.id === raw.secondTabId && tab.id !== activeTabId);
    split = {
      direction: raw.direction as Split['direction'],
      secondPaneType,
      secondTabId: secondPaneType === 'terminal' && second ? second.id : null,
      ratio: typeof raw.ratio === 'number' && Number.isFinite(raw.ratio) ? clampRatio(raw.ratio) : 0.5,
      swapped: raw.swapped === true,
    };
  }
  const focusedPane: PaneIndex = split && layout.focusedPane === 1 ? 1 : 0;
  return { tabs, activeTabId, split, focusedPane };
}
