// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsDocumentQueue } from '../shell/settings/settingsDocument';
import { FakeProjectHost } from '../testing/fakeProjectHost';
import { ProjectStore } from '../project/projectStore';
import type { Item, Project } from '../project';
import { applyToolCalls } from './applyTools';
import { ChatSession } from './chatSession';
import { LlmClient, type ToolCall, type ToolDefinition } from './client';
import type { DelegationCheck } from './delegationRequest';
import { json, sse, startProviderServer, text, type ProviderTestServer } from '../testing/providerTestServer';
import { sendToAssistant } from './sendProcedure';
import { buildSystemPrompt } from './systemPrompt';
import { buildTools } from './tools';
import { languageName } from './toolTexts';

let server: ProviderTestServer;
beforeAll(async () => {
  server = await startProviderServer();
});
afterAll(() => server.close());

let fake: FakeProjectHost;
let store: ProjectStore;
let stop = () => {};
let restore = () => {};
const PATH = '/work/shop';

beforeEach(async () => {
  server.reset();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  fake = new FakeProjectHost();
  restore = fake.install();
  fake.settingsText = JSON.stringify({ projects: [{ id: 'shop', name: 'Shop', path: PATH }] });
  fake.files.set(
    PATH,
    JSON.stringify({
      phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }],
      items: [{ id: 'i1', title: 'Login', description: 'old', type: 'feature', priority: 'high', tags: [], phase: 'p1', status: 'open' }],
      notes: [],
      chatMessages: [],
    }),
  );
  const queue = new SettingsDocumentQueue();
  store = new ProjectStore({ updateSettings: (edit) => queue.update(edit) });
  stop = store.attach();
  await store.start();
  store.setActiveProjectId('shop');
  await store.idle();
});
afterEach(async () => {
  await store.flush();
  stop();
  restore();
  vi.restoreAllMocks();
});

const project = () => store.getSnapshot().activeProject;
const openAi = () =>
  new LlmClient({ provider: 'openai', apiKey: 'sk', model: 'gpt-4.1', temperature: null, ollamaUrl: '', apiBases: { openai: server.url } });
const toolReply = (content: string | null, ...calls: [string, Record<string, unknown>][]) =>
  json({
    choices: [
      {
        message: {
          content,
          tool_calls: calls.map(([name, args], i) => ({
            id: `c${i}`,
            type: 'function',
            function: { name, arguments: JSON.stringify(args) },
          })),
        },
      },
    ],
  });
const textReply = (content: string) => json({ choices: [{ message: { content } }] });

function context(overrides: Partial<Parameters<typeof sendToAssistant>[1]> = {}) {
  const chat = new ChatSession();
  return { chat, client: openAi(), lang: 'en', project, store, ...overrides };
}

describe('system prompt', () => {
  const item = (id: string, title: string, status: string, extra: Partial<Item> = {}) =>
    ({ id, title, status, type: 'task', priority: 'low', phase: 'p1', ...extra }) as Item;
  const shop = {
    name: 'Shop',
    phases: [
      { id: 'p1', name: 'MVP', order: 0, description: '' },
      { id: 'p2', name: 'Later', order: 1, description: '' },
      { id: 'p3', name: 'Polish', order: 2, description: '' },
    ],
    items: [
      item('a', 'Cart', 'open', { type: 'feature', priority: 'high' }),
      item('b', 'Pay', 'in_progress'),
      item('c', 'Ship', 'done', { parentId: 'b' }),
      item('d', 'Odd', 'blocked'),
      item('e', 'Elsewhere', 'open', { phase: 'gone' }),
      item('f', 'Icons', 'open', { phase: 'p3' }),
    ],
    notes: [
      { id: 'n1', title: 'Readme', category: 'guides' },
      { id: 'n2', title: 'Scratch', category: '' },
    ],
  } as unknown as Project;
  const lines = (project: Project | null, language = 'English') => buildSystemPrompt(project, language).split('\n');
  /** The lines between a heading and the next empty line. */
  const section = (all: string[], heading: string) => {
    const start = all.indexOf(heading);
    expect(start).toBeGreaterThanOrEqual(0);
    const end = all.indexOf('', start);
    return all.slice(start + 1, end < 0 ? undefined : end);
  };

  it.each([
    [shop, 'English', '"Shop"'],
    [shop, 'Deutsch', '"Shop"'],
    [null, '日本語', '"Unknown"'],
  ])('names the project and the reply language first (%#)', (project, language, name) => {
    const [first, second] = lines(project, language);
    expect(first).toContain(`project ${name}`);
    expect(second).toContain(`respond in ${language}.`);
  });

  it('names only tools the model is offered, and lists no project without one', () => {
    const offered = new Set(buildTools('en').map((tool) => tool.function.name));
    for (const project of [shop, null]) {
      const mentioned = buildSystemPrompt(project, 'English').match(/\b(?:add|update|delete|toggle|delegate)_[a-z]+\b/g) ?? [];
      expect(mentioned.length).toBeGreaterThan(0);
      expect(mentioned.filter((name) => !offered.has(name))).toEqual([]);
    }
    expect(lines(null).filter((line) => line.startsWith('## '))).toEqual([]);
  });

  it('lists every phase in order with its own items, subtasks included, each with its id and a mark for its status', () => {
    const listing = section(lines(shop), '## Phases & Items:');
    const phaseLines = listing.filter((line) => line.startsWith('- '));
    expect(phaseLines).toEqual(['- "MVP" (id: p1)', '- "Later" (id: p2)', '- "Polish" (id: p3)']);
    const under = (phaseLine: string) => {
      const start = listing.indexOf(phaseLine) + 1;
      const next = listing.findIndex((line, i) => i >= start && line.startsWith('- '));
      return listing.slice(start, next < 0 ? undefined : next);
    };
    expect(under('- "Later" (id: p2)')).toEqual(['  (no items)']);
    expect(under('- "Polish" (id: p3)')).toHaveLength(1);
    const mvp = under('- "MVP" (id: p1)');
    // An item of a phase that no longer exists is listed nowhere.
    expect(listing.join('\n')).not.toContain('Elsewhere');
    const rows: [title: string, mark: string, details: string][] = [
      ['Cart', ' ', 'id: a, status: open, type: feature, priority: high'],
      ['Pay', '~', 'id: b, status: in_progress'],
      ['Ship', 'x', 'id: c, status: done'],
      ['Odd', ' ', 'id: d, status: blocked'],
    ];
    expect(mvp).toHaveLength(rows.length);
    rows.forEach(([title, mark, details], i) => {
      expect(mvp[i].startsWith(`  - [${mark}] "${title}" (`)).toBe(true);
      expect(mvp[i]).toContain(details);
    });
  });

  it('lists every document with its category, "notes" when it has none; an empty project says so', () => {
    expect(section(lines(shop), '## Documents:')).toEqual([
      '- "Readme" (id: n1, category: guides)',
      '- "Scratch" (id: n2, category: notes)',
    ]);
    const empty = lines({ name: 'Shop', phases: [], items: [], notes: [] } as unknown as Project);
    expect(section(empty, '## Phases & Items:')).toEqual(['(no phases)']);
    expect(section(empty, '## Documents:')).toEqual(['(no documents)']);
  });

  it.each([
    ['de', 'Deutsch'],
    ['ja', '日本語'],
    ['ru', 'Русский'],
    ['en', 'English'],
    ['sv', 'English'],
    ['', 'English'],
  ])('names the reply language of %j as %s', (code, name) => expect(languageName(code)).toBe(name));
});

describe('tool definitions', () => {
  type Parameters = { properties: Record<string, { type: string; description: string; enum?: string[] }>; required: string[] };
  const en = buildTools('en');
  const de = buildTools('de');
  const parametersOf = (tool: ToolDefinition) => tool.function.parameters as Parameters;
  /** A tool without its texts: what the model may call and with which arguments. */
  const shape = (tool: ToolDefinition) => {
    const { properties, required } = parametersOf(tool);
    return {
      name: tool.function.name,
      required,
      properties: Object.entries(properties).map(([name, { type, enum: values }]) => [name, type, values]),
    };
  };

  it('offers the eleven tools in order, the same in both languages apart from their texts', () => {
    expect(en.map((tool) => tool.function.name)).toEqual([
      'add_phase',
      'update_phase',
      'delete_phase',
      'add_item',
      'toggle_item',
      'update_item',
      'delete_item',
      'add_note',
      'update_note',
      'delete_note',
      'delegate_task',
    ]);
    expect(de.map(shape)).toEqual(en.map(shape));
    // Every other language gets the English texts.
    expect(buildTools('fr')).toEqual(en);
    expect(buildTools('')).toEqual(en);
  });

  it('describes every tool and every argument in German, in other words than in English', () => {
    const texts = (tools: ToolDefinition[]) =>
      tools.flatMap((tool) => [
        [tool.function.name, tool.function.description],
        ...Object.entries(parametersOf(tool).properties).map(([name, p]) => [`${tool.function.name}.${name}`, p.description]),
      ]);
    const english = texts(en);
    const german = texts(de);
    expect(german.map(([where]) => where)).toEqual(english.map(([where]) => where));
    expect(english.filter(([, text]) => !text?.trim())).toEqual([]);
    expect(german.filter(([, text]) => !text?.trim())).toEqual([]);
    expect(german.filter(([, text], i) => text === english[i][1])).toEqual([]);
  });

  it("requires only arguments it declares, and offers the store's item types, priorities and categories", () => {
    for (const tool of en) {
      const { properties, required } = parametersOf(tool);
      expect(required.length).toBeGreaterThan(0);
      expect(required.filter((name) => !(name in properties))).toEqual([]);
    }
    const argument = (tool: string, name: string) => parametersOf(en.find((each) => each.function.name === tool)!).properties[name];
    expect(argument('add_item', 'type').enum).toEqual(expect.arrayContaining(['feature', 'task', 'bug', 'idea', 'doc']));
    expect(argument('update_item', 'type').enum).toEqual(argument('add_item', 'type').enum);
    expect(argument('update_item', 'priority').enum).toEqual(argument('add_item', 'priority').enum);
    expect(argument('add_note', 'category').enum).toContain('notes');
  });

  it('has a handler for every tool it offers', () => {
    // Delegation is answered by the send procedure, after the user has agreed; the others by the store.
    const calls = en
      .filter((tool) => tool.function.name !== 'delegate_task')
      .map((tool) => ({
        name: tool.function.name,
        arguments: Object.fromEntries(parametersOf(tool).required.map((name) => [name, name === 'phase_id' ? 'p1' : 'i1'])),
      }));
    const results = applyToolCalls(calls, store, 'en', []);
    expect(results.filter((result) => result.message.startsWith('Unknown command'))).toEqual([]);
  });
});

describe('applying tool calls', () => {
  const call = (name: string, args: Record<string, unknown>): ToolCall => ({ name, arguments: args });

  it('changes the project through the store and reports each call', () => {
    const results = applyToolCalls(
      [
        call('add_item', { title: 'Search', phase_id: 'p1' }),
        call('add_item', { title: 'Sub', phase_id: 'p1', type: 'bug', priority: 'critical', description: 'd', parent_id: 'i1' }),
        call('update_item', { item_id: 'i1', description: '' }),
        call('toggle_item', { item_id: 'i1' }),
        call('add_note', { title: 'Arch', category: 'architecture' }),
        call('update_phase', { phase_id: 'p1', name: 'Launch' }),
        call('delete_item', { item_id: 'nothing' }),
        call('fly_away', {}),
      ],
      store,
      'en',
      ['p1'],
    );
    expect(results.map((r) => [r.success, r.message])).toEqual([
      [true, 'Item "Search" created'],
      [true, 'Item "Sub" created'],
      [true, 'Item updated'],
      [true, 'Item status changed (open → in_progress → done)'],
      [true, 'Document "Arch" created'],
      [true, 'Phase renamed to "Launch"'],
      [true, 'Item deleted'],
      [false, 'Unknown command: fly_away'],
    ]);
    const { items, notes, phases } = project()!;
    expect(items[0]).toMatchObject({ id: 'i1', title: 'Login', description: '', status: 'in_progress' });
    expect(items[1]).toMatchObject({
      title: 'Search',
      description: '',
      type: 'task',
      priority: 'medium',
      tags: [],
      phase: 'p1',
      status: 'open',
    });
    expect(items[1]).not.toHaveProperty('parentId');
    expect(items[2]).toMatchObject({ title: 'Sub', type: 'bug', priority: 'critical', description: 'd', parentId: 'i1' });
    expect(notes[0]).toMatchObject({ title: 'Arch', category: 'architecture', tags: [] });
    expect(notes[0].content).toMatch(/^# Architecture\n/);
    expect(phases[0].name).toBe('Launch');
  });

  it('maps phase ids the model made up to the phases created in the same answer, in order', () => {
    const results = applyToolCalls(
      [
        call('add_phase', { name: 'Alpha' }),
        call('add_phase', { name: 'Beta' }),
        call('add_item', { title: 'A1', phase_id: 'phase_1700000000001' }),
        call('add_item', { title: 'B1', phase_id: 'phase_1700000000002' }),
        call('add_item', { title: 'A2', phase_id: 'phase_1700000000001' }),
        call('add_item', { title: 'Old', phase_id: 'p1' }),
        call('add_item', { title: 'Stray', phase_id: 'phase_3' }),
      ],
      store,
      'en',
      ['p1'],
    );
    const [alpha, beta] = project()!.phases.slice(1);
    expect(results[0].message).toBe(`Phase "Alpha" created (id: ${alpha.id})`);
    const phaseOf = (title: string) => project()!.items.find((item) => item.title === title)?.phase;
    expect([phaseOf('A1'), phaseOf('B1'), phaseOf('A2'), phaseOf('Old'), phaseOf('Stray')]).toEqual([
      alpha.id,
      beta.id,
      alpha.id,
      'p1',
      'phase_3',
    ]);
  });

  it('speaks German and reports a failing store operation', () => {
    const failing = {
      ...store,
      deleteNote: () => {
        throw new Error('disk full');
      },
    };
    const results = applyToolCalls(
      [call('add_phase', { name: 'Test' }), call('delete_note', { note_id: 'n' }), call('nope', {})],
      failing,
      'de',
    );
    expect(results[0].message).toMatch(/^Phase "Test" erstellt \(id: \w+\)$/);
    expect(results.slice(1).map((r) => [r.success, r.message])).toEqual([
      [false, 'Fehler: disk full'],
      [false, 'Unbekannter Befehl: nope'],
    ]);
  });
});

describe('sending', () => {
  it('runs at most three passes of tool calls, reporting the results to the model after each', async () => {
    server.reply(
      toolReply('Creating phases.', ['add_phase', { name: 'Beta' }], ['add_item', { title: 'Checkout', phase_id: 'phase_123' }]),
      toolReply(null, ['add_item', { title: 'Refunds', phase_id: 'p1' }]),
      toolReply(null, ['delete_item', { item_id: 'zzz' }]),
      textReply('never asked'),
    );
    const ctx = context();
    const promptBefore = buildSystemPrompt(project(), 'English');
    await sendToAssistant('Plan the shop', ctx);

    expect(server.requests).toHaveLength(3);
    const beta = project()!.phases.find((phase) => phase.name === 'Beta')!;
    expect(project()!.items.map((item) => [item.title, item.phase])).toEqual([
      ['Login', 'p1'],
      ['Checkout', beta.id],
      ['Refunds', 'p1'],
    ]);
    const lines = [`✓ Phase "Beta" created (id: ${beta.id})`, '✓ Item "Checkout" created', '✓ Item "Refunds" created', '✓ Item deleted'];
    expect(ctx.chat.messages.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Plan the shop'],
      ['assistant', `Creating phases.\n\n${lines.join('\n')}`],
    ]);
    expect(ctx.chat.getSnapshot().loading).toBe(false);

    const third = server.requests[2].json.messages;
    expect(third.slice(1)).toEqual([
      { role: 'user', content: 'Plan the shop' },
      { role: 'assistant', content: 'Creating phases.' },
      {
        role: 'user',
        content: `Tool results:\n${lines.slice(0, 2).join('\n')}\n\nIf there are remaining items to create, use the tools now. Otherwise briefly confirm what was done.`,
      },
      { role: 'assistant', content: 'Tools executed.' },
      {
        role: 'user',
        content: `Tool results:\n${lines[2]}\n\nIf there are remaining items to create, use the tools now. Otherwise briefly confirm what was done.`,
      },
    ]);
    // Every pass tells the model about the project as it was when the user sent the text.
    expect(server.requests.map((r) => r.json.messages[0].content)).toEqual(Array(3).fill(promptBefore));

    // The changes reach project.json.
    await store.flush();
    expect((fake.document(PATH).items as Item[]).map((item) => item.title)).toEqual(['Login', 'Checkout', 'Refunds']);
  });

  it('shows the reply of a pass without tool calls, with the history before the new text', async () => {
    server.reply(textReply('Hi there'), textReply(''));
    const ctx = context();
    await sendToAssistant('Hello', ctx);
    await sendToAssistant('Again', ctx);
    expect(server.requests[1].json.messages.slice(1)).toEqual([
      { role: 'user', content: 'Hello' },
      { role: 'assistant', content: 'Hi there' },
      { role: 'user', content: 'Again' },
    ]);
    expect(ctx.chat.messages.map((m) => m.content)).toEqual(['Hello', 'Hi there', 'Again', '...']);
  });

  describe('delegate_task waits for the user', () => {
    type Answer = 'send' | 'dontSend' | 'stop';
    /** A delegation that records every step, answering as the case says. */
    function delegationFor(answer: Answer, check: DelegationCheck, sent: boolean) {
      const steps: string[] = [];
      let stop = () => {};
      const ctx = context({
        delegation: {
          check: async (item) => {
            steps.push(`check ${item.id}`);
            return check;
          },
          send: async (item) => {
            steps.push(`send ${item.id}`);
            return sent ? { sent: true, agent: 'Aider' } : { sent: false, reason: 'Not sent: the terminal did not start.' };
          },
        },
        confirm: (request) => {
          steps.push(`ask ${request.title} / ${request.agent} / ${request.terminal}`);
          if (answer === 'stop') {
            return new Promise((_, reject) => {
              stop = () => reject(Object.assign(new Error('stopped'), { name: 'AbortError' }));
            });
          }
          return Promise.resolve(answer === 'send');
        },
      });
      return { ctx, steps, stop: () => stop() };
    }
    const ready: DelegationCheck = { ok: true, agent: 'Aider', terminal: 'Terminal 1, where aider runs' };
    const asked = 'ask Login / Aider / Terminal 1, where aider runs';

    it.each<[string, Answer, DelegationCheck, boolean, string[], string]>([
      ['"Send" types the task', 'send', ready, true, ['check i1', asked, 'send i1'], '✓ Task "Login" delegated to Aider'],
      ['"Don\'t send" sends nothing', 'dontSend', ready, true, ['check i1', asked], '✗ The user chose not to send task "Login" to Aider'],
      [
        'no agent: nothing to ask, nothing sent',
        'send',
        { ok: false, reason: 'Choose a coding agent in Settings → Integrations' },
        true,
        ['check i1'],
        '✗ Task "Login" was not sent: Choose a coding agent in Settings → Integrations',
      ],
      [
        'a send that typed nothing says why',
        'send',
        ready,
        false,
        ['check i1', asked, 'send i1'],
        '✗ Task "Login" was not sent: Not sent: the terminal did not start.',
      ],
    ])('%s, and the model is told', async (_, answer, check, sent, steps, result) => {
      server.reply(toolReply(null, ['toggle_item', { item_id: 'i1' }], ['delegate_task', { item_id: 'i1' }]), textReply('Done.'));
      const run = delegationFor(answer, check, sent);
      await sendToAssistant('Ship login', run.ctx);
      expect(run.steps).toEqual(steps);
      expect(run.ctx.chat.messages[1].content).toBe(`Done.\n\n✓ Item status changed (open → in_progress → done)\n${result}`);
      expect(server.requests[1].json.messages.at(-1).content).toContain(result);
    });

    it('an unknown item is not found and asks nothing', async () => {
      server.reply(toolReply(null, ['delegate_task', { item_id: 'missing' }]), textReply(''));
      const run = delegationFor('send', ready, true);
      await sendToAssistant('Ship login', run.ctx);
      expect(run.steps).toEqual([]);
      expect(run.ctx.chat.messages[1].content).toBe('✗ Task not found');
    });

    it('stopping the reply while the question is open sends nothing and asks the model nothing more', async () => {
      server.reply(toolReply('On it.', ['delegate_task', { item_id: 'i1' }]), textReply('Done.'));
      const run = delegationFor('stop', ready, true);
      const sending = sendToAssistant('Ship login', run.ctx);
      await vi.waitFor(() => expect(run.steps).toEqual(['check i1', asked]));
      expect(run.ctx.chat.getSnapshot().loading).toBe(true);
      run.stop();
      await sending;
      expect(run.steps).toEqual(['check i1', asked]);
      expect(server.requests).toHaveLength(1);
      expect(run.ctx.chat.getSnapshot().loading).toBe(false);
    });
  });

  it('falls back to a streamed answer when the tool request fails, and shows the fallback error', async () => {
    server.reply(
      text('{"error":"invalid key"}', 401),
      sse('data: {"choices":[{"delta":{"content":"Plain "}}]}\n', 'data: {"choices":[{"delta":{"content":"answer"}}]}\n'),
    );
    const ctx = context();
    await sendToAssistant('Hi', ctx);
    expect(console.error).toHaveBeenCalledWith(
      '[AI Tool Call Error]',
      expect.objectContaining({ message: 'OpenAI API Error: 401 {"error":"invalid key"}' }),
    );
    expect(server.requests[1].json).toMatchObject({ stream: true, messages: [{ role: 'system' }, { role: 'user', content: 'Hi' }] });
    expect(server.requests[1].json.tools).toBeUndefined();
    expect(ctx.chat.messages[1].content).toBe('Plain answer');

    server.reply(text('{"error":"invalid key"}', 401), text('{"error":"invalid key"}', 401));
    await sendToAssistant('Hi', ctx);
    expect(ctx.chat.messages[3].content).toBe('Error: OpenAI API Error: 401 {"error":"invalid key"}');
    expect(ctx.chat.getSnapshot().loading).toBe(false);
  });

  it('shows no error for a cancelled request, and a newer send keeps the chat loading', async () => {
    const hang = new Promise(() => {});
    server.reply(
      sse(() => hang),
      sse(() => hang),
      textReply('second'),
    );
    const ctx = context();
    const first = sendToAssistant('one', ctx);
    await vi.waitFor(() => expect(server.requests).toHaveLength(1));
    // Stopped during the tool request: nothing is shown and loading ends.
    (ctx.client as LlmClient).abort();
    await first;
    expect(ctx.chat.messages.map((m) => m.content)).toEqual(['one', '']);
    expect(ctx.chat.getSnapshot().loading).toBe(false);

    const running = sendToAssistant('two', ctx);
    await vi.waitFor(() => expect(server.requests).toHaveLength(2));
    const next = sendToAssistant('three', ctx);
    await running;
    expect(ctx.chat.getSnapshot().loading).toBe(true);
    await next;
    expect(ctx.chat.messages.map((m) => m.content)).toEqual(['one', '', 'two', '', 'three', 'second']);
    expect(ctx.chat.getSnapshot().loading).toBe(false);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('speaks German: tools, results, follow-up and reply language', async () => {
    server.reply(toolReply(null, ['add_item', { title: 'Suche', phase_id: 'p1' }]), textReply('Erledigt.'));
    const ctx = context({ lang: 'de' });
    await sendToAssistant('Plane', ctx);
    const [first, second] = server.requests.map((r) => r.json);
    expect(first.messages[0].content).toContain('Always respond in Deutsch.');
    expect(first.tools[0].function.description).toBe('Erstellt eine neue Phase in der Roadmap');
    expect(second.messages.at(-1).content).toBe(
      'Tool-Ergebnisse:\n✓ Item "Suche" erstellt\n\nFalls noch Items erstellt werden müssen, verwende jetzt die Tools. Ansonsten bestätige kurz was gemacht wurde.',
    );
    expect(ctx.chat.messages[1].content).toBe('Erledigt.\n\n✓ Item "Suche" erstellt');
  });
});
