import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Item, Project } from '../types';
import { createDelegation, type AgentSettings } from './delegation';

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
    item('a'),
    item('b', { status: 'done' }),
    item('c', { status: 'in_progress' }),
    item('s', { parentId: 'a' }),
    item('o', { parentId: 'missing' }),
  ],
  notes: [],
};

function setUp(settings: Partial<AgentSettings>, detect: () => Promise<string> = async () => '{}', terminal: string | null = 't1') {
  const log: string[] = [];
  const handlers = createDelegation({
    current: () => ({
      project,
      settings: { codeAgent: 'claude-code', codeAgentModel: '', ollamaUrl: '', appLang: 'en', ...settings },
    }),
    detectTechStack: detect,
    showTerminal: () => log.push('view terminal'),
    type: (text) => {
      log.push(`type@${Date.now()} ${text.split('\n')[0]}…${JSON.stringify(text.slice(-1))}`);
      return terminal;
    },
    delegated: (itemIds, id) => log.push(`delegated ${itemIds.join(',')} to ${id}`),
    setItemStatus: (id, status) => log.push(`status ${id} ${status}`),
  });
  return { log, handlers };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => vi.useRealTimers());

describe('delegation', () => {
  it('types the prompt after 100 ms for an agent already running, and marks the item in progress at once', async () => {
    const { log, handlers } = setUp({ codeAgent: 'aider' });
    await handlers.delegateItem(project.items[0]);
    expect(log).toEqual(['view terminal', 'status a in_progress']);
    await vi.advanceTimersByTimeAsync(100);
    expect(log[2]).toBe('type@100 I am working on the project "Shop" (/w/shop).…"\\n"');
  });

  it('starts Claude Code on a local model first and gives it the prompt 2000 ms later', async () => {
    const { log, handlers } = setUp({ codeAgentModel: 'qwen3', ollamaUrl: 'http://h:1' });
    await handlers.delegateItem(project.items[0]);
    await vi.advanceTimersByTimeAsync(2100);
    expect(log.slice(2)).toEqual([
      `type@100 ANTHROPIC_BASE_URL='http://h:1' ANTHROPIC_AUTH_TOKEN='ollama' ANTHROPIC_MODEL='qwen3' claude…"\\n"`,
      // The agent starts in that terminal: the item is its work from now on.
      'delegated a to t1',
      'type@2100 I am working on the project "Shop" (/w/shop).…"\\n"',
    ]);
  });

  it('gives Aider on a local model the prompt as its message, and leaves out a failed stack detection', async () => {
    const { log, handlers } = setUp({ codeAgent: 'aider', codeAgentModel: 'm' }, () => Promise.reject('boom'));
    await handlers.delegateItem(project.items[0]);
    await vi.advanceTimersByTimeAsync(100);
    expect(log[2]).toMatch(
      /^type@100 cd '\/w\/shop' && OLLAMA_API_BASE='http:\/\/localhost:11434' aider --model 'ollama_chat\/m' --yes-always --message 'I am working/,
    );
    expect(log[2]).not.toContain('Tech Stack');
  });

  it('delegating a phase marks only its open top-level items, and hands over those not done', async () => {
    const { log, handlers } = setUp({});
    await handlers.delegatePhase(project.phases[0]);
    expect(log.filter((line) => line.startsWith('status'))).toEqual(['status a in_progress']);
    await vi.advanceTimersByTimeAsync(100);
    expect(log.at(-1)).toBe('delegated a,c to t1');
  });

  it('records no hand-over when there was no terminal to type into', async () => {
    const { log, handlers } = setUp({}, undefined, null);
    await handlers.delegateItem(project.items[0]);
    await vi.advanceTimersByTimeAsync(100);
    expect(log.filter((line) => line.startsWith('delegated'))).toEqual([]);
  });

  it('starts the agent without touching data', async () => {
    const { log, handlers } = setUp({ codeAgent: 'aider' });
    handlers.startAgent();
    await vi.advanceTimersByTimeAsync(100);
    expect(log).toEqual(['view terminal', `type@100 cd '/w/shop' && aider…"\\n"`]);
  });
});
