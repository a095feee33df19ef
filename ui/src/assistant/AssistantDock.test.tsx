/// <reference types="node" />
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentLanguage } from '../shell/i18n';
import { SettingsDocumentQueue } from '../shell/settings/settingsDocument';
import type { VoiceInput } from '../shell/voice';
import { FakeProjectHost } from '../testing/fakeProjectHost';
import { ProjectStore } from '../project/projectStore';
import { useProjectStore } from '../project/useProjectStore';
import { AssistantDock, type AssistantDockProps } from './AssistantDock';
import { json, ndjson, startProviderServer, text, type ProviderTestServer } from '../testing/providerTestServer';
import type { AssistantSettings } from './useAssistant';

// A server of its own for every test: a request that an earlier test's unmounted panel had already
// started (its abort does not unsend it) must not arrive here and take this test's scripted reply.
let server: ProviderTestServer;
beforeEach(async () => {
  server = await startProviderServer();
});
afterEach(() => server.close());

let fake: FakeProjectHost;
let store: ProjectStore;
let restore = () => {};
let stop = () => {};

const chat = (...pairs: [string, string][]) =>
  pairs.map(([role, content], i) => ({ id: `m${i}`, role, content, timestamp: '2025-01-01T00:00:00.000Z' }));

beforeEach(async () => {
  fake = new FakeProjectHost();
  restore = fake.install();
  fake.settingsText = JSON.stringify({
    projects: [
      { id: 'a', name: 'Alpha', path: '/alpha' },
      { id: 'b', name: 'Beta', path: '/beta' },
    ],
  });
  const doc = (messages: unknown[]) =>
    JSON.stringify({ phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }], items: [], notes: [], chatMessages: messages });
  fake.files.set('/alpha', doc(chat(['user', 'Hi Alpha'], ['assistant', 'Hello from **Alpha**'])));
  fake.files.set('/beta', doc([]));
  const queue = new SettingsDocumentQueue();
  store = new ProjectStore({ updateSettings: (edit) => queue.update(edit) });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await store.flush();
  stop();
  restore();
  setCurrentLanguage('en');
  vi.restoreAllMocks();
});

const voiceObject = (overrides: Partial<VoiceInput> = {}): VoiceInput => ({
  isRecording: false,
  isTranscribing: false,
  isSupported: true,
  transcript: '',
  audioLevel: 0,
  toggleRecording: vi.fn(async () => {}),
  clearTranscript: vi.fn(),
  ...overrides,
});

interface HarnessProps {
  settings?: Partial<AssistantSettings>;
  voice?: VoiceInput;
  sidePanel?: AssistantDockProps['sidePanel'];
  onToggleSidePanel?: AssistantDockProps['onToggleSidePanel'];
  setLlmModel?: (model: string) => void;
}

function Harness({
  settings,
  voice = voiceObject(),
  sidePanel = { panel: null, pinned: false },
  onToggleSidePanel = () => {},
  setLlmModel = () => {},
}: HarnessProps) {
  const api = useProjectStore(() => store);
  const [chosen, setModel] = useState<string | null>(null);
  const model = chosen ?? settings?.llmModel ?? '';
  return (
    <AssistantDock
      project={api.activeProject}
      currentView="tasks"
      settings={{
        llmProvider: 'ollama',
        llmApiKeys: {},
        llmTemperature: null,
        ollamaUrl: server.url,
        ...settings,
        llmModel: model,
        setLlmModel: (m) => {
          setLlmModel(m);
          setModel(m);
        },
      }}
      lang="en"
      store={api}
      voice={voice}
      sidePanel={sidePanel}
      onToggleSidePanel={onToggleSidePanel}
      apiBases={{ openai: server.url, claude: server.url, google: server.url }}
    />
  );
}

const tags = (...names: string[]) => json({ models: names.map((name) => ({ name })) });

async function openWith(props: HarnessProps = {}, project: string | null = 'a') {
  const view = render(<Harness {...props} />);
  await waitFor(() => expect(store.getSnapshot().loaded).toBe(true));
  if (project) {
    act(() => store.setActiveProjectId(project));
    await act(() => store.idle());
  }
  fireEvent.click(screen.getByTestId('tool-assistant'));
  // The panel's module is loaded when the assistant is first opened; the first load in a test run
  // transforms it, which takes seconds on a busy machine.
  await screen.findByTestId('assistant-input', {}, { timeout: 15000 });
  return view;
}

/** Waits for the panel's look at the local model server, so that the next scripted reply is the chat's. */
const checked = () => waitFor(() => expect(server.requests.map((r) => r.url)).toContain('/api/tags'));

const input = () => screen.getByTestId('assistant-input') as HTMLTextAreaElement;

describe('availability', () => {
  it('needs a project, and a key for every provider but Ollama', async () => {
    const view = await openWith({ settings: { llmProvider: 'claude', llmApiKeys: { openai: 'sk-x' } } }, null);
    expect(screen.getByTestId('assistant-unavailable').textContent).toBe('Open a project to use the assistant.');
    expect(input().disabled).toBe(true);
    expect(input().placeholder).toBe('Open a project to use the assistant.');

    act(() => store.setActiveProjectId('b'));
    await act(() => store.idle());
    expect(screen.getByTestId('assistant-unavailable').textContent).toBe('Configure an API key in Settings to use the assistant.');
    expect(screen.queryByTestId('chips-quick')).toBeNull();

    server.reply(tags('llama3.2:3b'));
    view.rerender(<Harness settings={{ llmProvider: 'ollama' }} />);
    expect(screen.queryByTestId('assistant-unavailable')).toBeNull();
    expect(input().disabled).toBe(false);
    expect(screen.getByText('Ask me something about your project...')).toBeTruthy();
    await waitFor(() => expect(server.requests.map((r) => r.url)).toEqual(['/api/tags']));
    expect(screen.queryByTestId('assistant-notice')).toBeNull();
  });

  it('says plainly what is missing when the local server or its model is not there', async () => {
    const gone = await startProviderServer();
    await gone.close();
    const view = await openWith({ settings: { ollamaUrl: `${gone.url}/` } });
    await waitFor(() =>
      expect(screen.getByTestId('assistant-notice').textContent).toBe(
        `No language model is reachable: Ollama is not running at ${gone.url}. Start it with "ollama serve", or choose another provider and enter its API key in Settings.`,
      ),
    );
    server.reply(tags('mistral:latest'));
    view.rerender(<Harness settings={{ ollamaUrl: server.url }} />);
    await waitFor(() =>
      expect(screen.getByTestId('assistant-notice').textContent).toBe(
        'Ollama is running, but the model llama3.2:3b is not installed. Install it in a terminal with "ollama pull llama3.2:3b", or choose another model.',
      ),
    );
  });
});

describe('conversation', () => {
  it('shows the project conversation, sends with Enter, streams the reply and stores it with the project', async () => {
    server.reply(tags('llama3.2:3b'));
    await openWith();
    await checked();
    const messages = screen.getByTestId('assistant-messages');
    await waitFor(() => expect(within(messages).getAllByTestId(/^message-/)).toHaveLength(2));
    // Replies are Markdown; what the user wrote stays plain text.
    expect(within(messages).getByText('Alpha').tagName).toBe('STRONG');

    fireEvent.change(input(), { target: { value: 'line one' } });
    fireEvent.keyDown(input(), { key: 'Enter', shiftKey: true });
    expect(server.requests).toHaveLength(1);

    server.reply(ndjson('{"message":{"content":"Sure, "}}\n', '{"message":{"content":"<b>done</b>"}}'));
    fireEvent.change(input(), { target: { value: '  Plan *it*  ' } });
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(input().value).toBe('');
    await waitFor(() => expect(screen.getByText('Sure, <b>done</b>')).toBeTruthy());
    expect(messages.querySelector('b')).toBeNull();
    expect(within(messages).getByText('Plan *it*').tagName).toBe('DIV');
    expect(server.requests[1].json.messages.at(-1)).toEqual({ role: 'user', content: 'Plan *it*' });

    await waitFor(() => expect(screen.queryByTestId('assistant-stop')).toBeNull());
    await act(() => store.flush());
    const stored = (fake.document('/alpha').chatMessages as { role: string; content: string }[]).map((m) => [m.role, m.content]);
    expect(stored).toEqual([
      ['user', 'Hi Alpha'],
      ['assistant', 'Hello from **Alpha**'],
      ['user', 'Plan *it*'],
      ['assistant', 'Sure, <b>done</b>'],
    ]);
  });

  it('says under the text reply that the local model cannot use tools, only when it refused them', async () => {
    server.reply(tags('llama3.2:3b'));
    await openWith();
    await checked();
    server.reply(text('{"error":"llama3.2:3b does not support tools"}', 400), ndjson('{"message":{"content":"A plan in words."}}\n'));
    fireEvent.change(input(), { target: { value: 'Plan a roadmap' } });
    fireEvent.click(screen.getByTestId('assistant-send'));
    const hint = await screen.findByTestId('assistant-no-tools');
    expect(hint.textContent).toMatch(/do not support tool use/);
    await waitFor(() => expect(screen.getByText('A plan in words.')).toBeTruthy());

    server.reply(ndjson('{"message":{"content":"Hi."}}\n'));
    fireEvent.change(input(), { target: { value: 'Hello' } });
    fireEvent.click(screen.getByTestId('assistant-send'));
    await waitFor(() => expect(screen.getByText('Hi.')).toBeTruthy());
    expect(screen.queryByTestId('assistant-no-tools')).toBeNull();
  });

  it('stops a reply without an error and follows project switches', async () => {
    server.reply(tags('llama3.2:3b'));
    await openWith();
    await checked();
    server.reply(ndjson('{"message":{"content":"partial"}}\n', () => new Promise(() => {})));
    fireEvent.change(input(), { target: { value: 'Long answer please' } });
    fireEvent.click(screen.getByTestId('assistant-send'));
    // Ollama's answer shows as it streams; a stop keeps what has arrived.
    await waitFor(() => expect(screen.getAllByTestId('message-assistant').at(-1)!.textContent).toBe('AIpartial'));
    fireEvent.click(screen.getByTestId('assistant-stop'));
    await waitFor(() => expect(screen.getByTestId('assistant-send')).toBeTruthy());
    await server.requests[1].aborted;
    expect(screen.queryByText(/Error/)).toBeNull();
    expect(screen.getAllByTestId('message-assistant').at(-1)!.textContent).toBe('AIpartial');

    act(() => store.setActiveProjectId('b'));
    await act(() => store.idle());
    expect(screen.queryByText('Hi Alpha')).toBeNull();
    expect(screen.getByText('Ask me something about your project...')).toBeTruthy();

    act(() => store.setActiveProjectId('a'));
    await act(() => store.idle());
    await waitFor(() => expect(screen.getByText('Long answer please')).toBeTruthy());
    expect(screen.getByText('Hi Alpha')).toBeTruthy();
  });

  it('fills the input from prefixes and dictation, and switches the model', async () => {
    server.reply(tags('llama3.2:3b'));
    const transcript = voiceObject({ transcript: 'dictated words.' });
    const setLlmModel = vi.fn();
    const view = await openWith({ setLlmModel });
    expect(screen.queryByTestId('model-chip')).toBeNull();

    fireEvent.change(input(), { target: { value: 'half typed' } });
    fireEvent.click(screen.getByText('Phase'));
    expect(input().value).toBe('[Create phase] ');

    fireEvent.focus(input());
    view.rerender(<Harness voice={transcript} setLlmModel={setLlmModel} />);
    expect(input().value).toBe('[Create phase] dictated words.');
    expect(transcript.clearTranscript).toHaveBeenCalled();

    view.rerender(<Harness voice={transcript} setLlmModel={setLlmModel} settings={{ llmModel: 'mistral' }} />);
    fireEvent.click(screen.getByTestId('model-chip'));
    fireEvent.click(within(screen.getByTestId('model-menu')).getByText('Qwen 3 Coder (30B)'));
    expect(setLlmModel).toHaveBeenCalledWith('qwen3-coder:30b');
    expect(screen.getByTestId('model-chip').textContent).toBe('Qwen 3 Coder (30B)');
    expect(screen.queryByTestId('model-menu')).toBeNull();
  });

  it('asks for terminal tips naming the keys of this platform', async () => {
    server.reply(tags('llama3.2:3b'));
    await openWith();
    await checked();
    server.reply(ndjson('{"message":{"content":"Tips"}}'));
    fireEvent.click(within(screen.getByTestId('chips-help')).getByText('Help'));
    fireEvent.click(screen.getByText('Terminal tips'));
    await waitFor(() => expect(server.requests).toHaveLength(2));
    expect(server.requests[1].json.messages.at(-1).content).toContain(
      'keyboard shortcuts (Ctrl+Shift+T new tab, Ctrl+Shift+W close, Ctrl+Shift+E split vertical, Ctrl+Shift+O split horizontal)',
    );
  });
});

describe('placement', () => {
  it('opens pinned over a pinned side panel and closes it; resizes between 280 and 600 px', async () => {
    server.reply(tags('llama3.2:3b'));
    const toggles: [string, boolean][] = [];
    await openWith({ sidePanel: { panel: 'docs', pinned: true }, onToggleSidePanel: (panel, pinned) => toggles.push([panel, pinned]) });
    expect(screen.getByTestId('assistant-dock').dataset.mode).toBe('pinned');
    expect(toggles).toEqual([['docs', false]]);

    const panel = screen.getByTestId('assistant-panel');
    const handle = screen.getByTestId('assistant-resize');
    fireEvent.pointerDown(handle, { clientX: 900, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 100, pointerId: 1 });
    expect(panel.style.width).toBe('600px');
    fireEvent.pointerMove(handle, { clientX: 1500, pointerId: 1 });
    expect(panel.style.width).toBe('280px');
    fireEvent.pointerMove(handle, { clientX: 850, pointerId: 1 });
    expect(panel.style.width).toBe('410px');
    fireEvent.pointerUp(handle, { pointerId: 1 });

    // The Tasks button opens the side panel pinned, like the assistant, and closes the assistant.
    fireEvent.click(screen.getByTestId('tool-tasks'));
    expect(toggles.at(-1)).toEqual(['tasks', true]);
    expect(panel.hidden).toBe(true);

    fireEvent.click(screen.getByTestId('tool-assistant'));
    fireEvent.click(screen.getByTestId('assistant-pin'));
    expect(screen.getByTestId('assistant-dock').dataset.mode).toBe('overlay');
    fireEvent.click(screen.getByTestId('assistant-backdrop'));
    expect(panel.hidden).toBe(true);
  });
});
