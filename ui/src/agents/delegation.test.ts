import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TerminalActivity } from '../lib/commands';
import type { Item, Project } from '../project/types';
import { createDelegation, planDelivery, type AgentSettings, type DeliveryPlan, type TerminalTarget } from './delegation';

const item = (id: string, fields: Partial<Item> = {}): Item => ({
  title: `T ${id}`,
  description: '',
  type: 'task',
  priority: 'low',
  tags: [],
  phase: 'p1',
  status: 'open',
  id,
  createdAt: '',
  updatedAt: '',
  ...fields,
});

const project: Project = {
  id: 'pr',
  name: 'Shop',
  path: '/w/shop',
  createdAt: '',
  phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
  items: [
    item('a', { description: 'Fix it\ntouch /tmp/pwned' }),
    item('b', { status: 'done' }),
    item('c', { status: 'in_progress' }),
    item('s', { parentId: 'a' }),
    item('o', { parentId: 'missing' }),
  ],
  notes: [],
};

const settingsOf = (fields: Partial<AgentSettings> = {}): AgentSettings => ({
  codeAgent: 'claude-code',
  codeAgentModel: '',
  ollamaUrl: '',
  appLang: 'en',
  ...fields,
});

const activity = (state: TerminalActivity['state'], program: string | null = null): TerminalActivity => ({
  id: 't1',
  state,
  program,
  exitStatus: null,
  busyMs: 0,
});
const tab = (state?: TerminalActivity['state'], program?: string): TerminalTarget => ({
  id: 't1',
  name: 'Terminal 1',
  activity: state ? activity(state, program ?? null) : undefined,
});

describe('where a delegation goes', () => {
  const prompt = 'Fix it\ntouch /tmp/pwned';
  const line = `cd '/w/shop' && claude 'Fix it\ntouch /tmp/pwned'\n`;
  it.each<[string, Partial<AgentSettings>, boolean, TerminalTarget | null, Partial<DeliveryPlan>]>([
    // The prompt as it is only where the agent itself reads it.
    ['claude runs in the focused terminal', {}, true, tab('running', 'claude'), { kind: 'prompt', text: `${prompt}\n` }],
    ['claude waits for its user', {}, true, tab('waiting', 'claude'), { kind: 'prompt', terminal: tab('waiting', 'claude') }],
    ['aider runs there, even where `which` does not find it', { codeAgent: 'aider' }, false, tab('waiting', 'aider'), { kind: 'prompt' }],
    // A shell at its prompt gets a line that starts the agent with the prompt as one argument.
    ['a shell at its prompt', {}, true, tab('idle'), { kind: 'line', terminal: tab('idle'), text: line }],
    ['a shell whose last program ended', {}, true, tab('done', 'claude'), { kind: 'line', terminal: tab('done', 'claude'), text: line }],
    // Any other program would read the line as its own input: a new tab.
    ['vim holds the terminal', {}, true, tab('running', 'vim'), { kind: 'line', terminal: null, text: line }],
    ['the other agent runs there', {}, true, tab('waiting', 'aider'), { kind: 'line', terminal: null }],
    ['a shell started inside the shell', {}, true, tab('running', 'bash'), { kind: 'line', terminal: null }],
    ['the host said nothing about the terminal', {}, true, tab(), { kind: 'line', terminal: null }],
    ['there is no tab', {}, true, null, { kind: 'line', terminal: null }],
    [
      'Aider on a local model in a new tab',
      { codeAgent: 'aider', codeAgentModel: 'm' },
      true,
      null,
      {
        kind: 'line',
        text: `cd '/w/shop' && OLLAMA_API_BASE='http://localhost:11434' aider --model 'ollama_chat/m' --yes-always --message 'Fix it\ntouch /tmp/pwned'\n`,
      },
    ],
    // Nothing typed at all.
    ['no agent chosen', { codeAgent: '' }, true, tab('idle'), { kind: 'refused', reason: 'noAgent' }],
    ['claude is not installed', {}, false, tab('idle'), { kind: 'refused', reason: 'noAgent' }],
    ['a model name with a line break', { codeAgentModel: 'm\nrm -rf ~' }, true, tab('idle'), { kind: 'refused', reason: 'unsafeValue' }],
  ])('%s', (_, settings, installed, focused, expected) => {
    const plan = planDelivery({ prompt, settings: settingsOf(settings), projectPath: project.path, installed, focused });
    expect(plan).toMatchObject(expected);
  });
});

function setUp({
  settings = {},
  installed = true,
  focused = tab('idle'),
  opened = 't2' as string | null,
  detect = async () => '{}',
}: {
  settings?: Partial<AgentSettings>;
  installed?: boolean;
  focused?: TerminalTarget | null;
  opened?: string | null;
  detect?: () => Promise<string>;
} = {}) {
  const log: string[] = [];
  const handlers = createDelegation({
    current: () => ({ project, settings: settingsOf(settings) }),
    detectTechStack: detect,
    toolInstalled: async (program) => {
      log.push(`which ${program}`);
      return installed;
    },
    showTerminal: () => log.push('view terminal'),
    terminals: {
      focused: async () => focused,
      open: async () => {
        log.push(`open tab -> ${opened}`);
        return opened;
      },
      write: (id, text) => {
        log.push(`write ${id}: ${JSON.stringify(text)}`);
        return true;
      },
    },
    type: (text) => log.push(`type ${JSON.stringify(text)}`),
    delegated: (itemIds, id) => log.push(`delegated ${itemIds.join(',')} to ${id}`),
    setItemStatus: (id, status) => log.push(`status ${id} ${status}`),
  });
  return { log, handlers };
}

describe('delegation', () => {
  it('starts the agent in an idle shell with the prompt as its argument, then marks the item', async () => {
    const { log, handlers } = setUp();
    expect(await handlers.delegateItem(project.items[0])).toEqual({ sent: true, agent: 'claude', terminal: 't1' });
    expect(log.slice(0, 2)).toEqual(['which claude', 'view terminal']);
    expect(log[2]).toMatch(/^write t1: "cd '\/w\/shop' && claude 'I am working on the project \\"Shop\\".*touch \/tmp\/pwned.*'\\n"$/);
    expect(log.slice(3)).toEqual(['delegated a to t1', 'status a in_progress']);
  });

  it('types the prompt itself into a running agent', async () => {
    const { log, handlers } = setUp({ settings: { codeAgent: 'aider' }, focused: tab('waiting', 'aider') });
    await handlers.delegateItem(project.items[0]);
    expect(log.find((line) => line.startsWith('write'))).toMatch(/^write t1: "I am working on the project/);
  });

  it('opens a new tab when the focused one is busy, and types only once that tab is there', async () => {
    const { log, handlers } = setUp({ focused: tab('running', 'vim') });
    await handlers.delegateItem(project.items[0]);
    const open = log.indexOf('open tab -> t2');
    expect(open).toBeGreaterThan(0);
    expect(log[open + 1]).toMatch(/^write t2: "cd '\/w\/shop' && claude '/);
    expect(log.slice(open + 2)).toEqual(['delegated a to t2', 'status a in_progress']);
  });

  it('types nothing and changes no status when the new tab does not start', async () => {
    const { log, handlers } = setUp({ focused: null, opened: null });
    expect(await handlers.delegateItem(project.items[0])).toEqual({ sent: false, reason: 'noTerminal' });
    expect(log.filter((line) => /^(write|status|delegated)/.test(line))).toEqual([]);
  });

  it.each([
    ['no agent is chosen', { settings: { codeAgent: 'none' } }],
    ['the agent is not installed', { installed: false }],
  ])('types nothing, changes no status and leaves the view when %s', async (_, options) => {
    const { log, handlers } = setUp(options);
    expect(await handlers.delegateItem(project.items[0])).toEqual({ sent: false, reason: 'noAgent' });
    expect(await handlers.delegatePhase(project.phases[0])).toEqual({ sent: false, reason: 'noAgent' });
    expect(log.filter((line) => !line.startsWith('which'))).toEqual([]);
  });

  it('delegating a phase marks only its open top-level items, and hands over those not done', async () => {
    const { log, handlers } = setUp();
    await handlers.delegatePhase(project.phases[0]);
    expect(log.filter((line) => line.startsWith('status'))).toEqual(['status a in_progress']);
    expect(log).toContain('delegated a,c to t1');
  });

  it('leaves out a failed stack detection', async () => {
    const { log, handlers } = setUp({ detect: () => Promise.reject('boom') });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await handlers.delegateItem(project.items[0]);
    expect(log.find((line) => line.startsWith('write'))).not.toContain('Tech Stack');
  });

  it('previews where an item would go without typing anything', async () => {
    const cases: [Parameters<typeof setUp>[0], unknown][] = [
      [{ focused: tab('running', 'claude') }, { sendable: true, agent: 'claude', target: 'agent', terminalName: 'Terminal 1' }],
      [{ focused: tab('idle') }, { sendable: true, agent: 'claude', target: 'shell', terminalName: 'Terminal 1' }],
      [{ focused: tab('running', 'vim') }, { sendable: true, agent: 'claude', target: 'newTab', terminalName: null }],
      [{ installed: false }, { sendable: false, reason: 'noAgent' }],
    ];
    for (const [options, expected] of cases) {
      const { log, handlers } = setUp(options);
      expect(await handlers.previewItem(project.items[0])).toEqual(expected);
      expect(log.filter((line) => /^(view|write|status|open)/.test(line))).toEqual([]);
    }
  });
});

describe('start agent', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
  });
  afterEach(() => vi.useRealTimers());

  it('starts the agent without touching data', async () => {
    const { log, handlers } = setUp({ settings: { codeAgent: 'aider' } });
    handlers.startAgent();
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual(['view terminal', `type "cd '/w/shop' && aider\\n"`]);
  });
});
