// @vitest-environment node
// The assistant on a local Ollama server, from the user's text to the project: tools offered,
// tool calls applied, a model without tools answered in text with the reason, text streamed.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsDocumentQueue } from '../shell/settings/settingsDocument';
import { FakeProjectHost } from '../testing/fakeProjectHost';
import { ProjectStore } from '../project/projectStore';
import type { Item, Phase } from '../project';
import { ChatSession } from './chatSession';
import { LlmClient } from './client';
import { ndjson, startProviderServer, text, type ProviderTestServer } from '../testing/providerTestServer';
import { sendToAssistant } from './sendProcedure';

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
  fake.files.set(PATH, JSON.stringify({ phases: [], items: [], notes: [], chatMessages: [] }));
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

const line = (message: Record<string, unknown>, done = false) =>
  `${JSON.stringify({ message: { role: 'assistant', ...message }, done })}\n`;
const call = (name: string, args: Record<string, unknown>) => ({ function: { name, arguments: args } });

function context() {
  const chat = new ChatSession();
  const client = new LlmClient({ provider: 'ollama', apiKey: '', model: 'qwen3-coder:30b', temperature: null, ollamaUrl: server.url });
  return { chat, client, lang: 'en', project: () => store.getSnapshot().activeProject, store };
}

describe('the assistant on Ollama', () => {
  it('offers the tools and applies the tool calls of a streamed reply to the project', async () => {
    server.reply(
      ndjson(
        line({ content: 'Creating the roadmap.' }),
        line({
          content: '',
          tool_calls: [call('add_phase', { name: 'Launch' }), call('add_item', { title: 'Checkout', phase_id: 'phase_1' })],
        }),
        line({ content: '' }, true),
      ),
      ndjson(line({ content: 'Done: one phase, one item.' }, true)),
    );
    const ctx = context();
    await sendToAssistant('Plan a roadmap', ctx);

    const [first, second] = server.requests;
    expect(first.url).toBe('/api/chat');
    expect(first.json.tools.map((tool: { function: { name: string } }) => tool.function.name)).toContain('add_item');
    expect(second.json.messages.at(-1).content).toMatch(/^Tool results:\n✓ Phase "Launch" created/);

    const { phases, items } = store.getSnapshot().activeProject!;
    const launch = phases.find((phase: Phase) => phase.name === 'Launch');
    expect(launch).toBeDefined();
    expect(items.map((item: Item) => [item.title, item.phase])).toEqual([['Checkout', launch!.id]]);
    expect(ctx.chat.messages.at(-1)!.content).toBe(
      `Done: one phase, one item.\n\n✓ Phase "Launch" created (id: ${launch!.id})\n✓ Item "Checkout" created`,
    );
    expect(ctx.chat.getSnapshot().toolsRefused).toBe(false);
    await store.flush();
    expect((fake.document(PATH).items as Item[]).map((item) => item.title)).toEqual(['Checkout']);
  });

  it('answers in text with the reason when the model does not support tools', async () => {
    server.reply(
      text('{"error":"registry.ollama.ai/library/gemma:2b does not support tools"}', 400),
      ndjson(line({ content: 'Here is ' }), line({ content: 'a plan in words.' }, true)),
    );
    const ctx = context();
    await sendToAssistant('Plan a roadmap', ctx);
    expect(server.requests.map((request) => request.json.tools === undefined)).toEqual([false, true]);
    expect(ctx.chat.messages.at(-1)!.content).toBe('Here is a plan in words.');
    expect(ctx.chat.getSnapshot().toolsRefused).toBe(true);
    expect(console.error).not.toHaveBeenCalled();
    expect(store.getSnapshot().activeProject!.items).toEqual([]);

    // The next reply from a model with tools says nothing of it.
    server.reply(ndjson(line({ content: 'Hi.' }, true)));
    await sendToAssistant('Hello', ctx);
    expect(ctx.chat.getSnapshot().toolsRefused).toBe(false);
  });

  it('shows the text of each pass while it streams', async () => {
    const ctx = context();
    const shown = () => ctx.chat.messages.at(-1)?.content;
    const until = (check: () => boolean) => () =>
      new Promise<void>((resolve) => {
        const poll = () => (check() ? resolve() : setTimeout(poll, 2));
        poll();
      });
    server.reply(
      ndjson(
        line({ content: 'Adding' }),
        until(() => shown() === 'Adding'),
        line({ content: ' a phase.', tool_calls: [call('add_phase', { name: 'Beta' })] }, true),
      ),
      ndjson(
        line({ content: 'All' }),
        until(() => shown()!.startsWith('All\n\n✓ Phase "Beta" created')),
        line({ content: ' set.' }, true),
      ),
    );
    await sendToAssistant('Add a phase', ctx);
    expect(shown()).toMatch(/^All set\.\n\n✓ Phase "Beta" created/);
  });
});
