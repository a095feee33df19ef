import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { FakeSettingsFile } from '../testing/fakeSettingsFile';
import { settingsDocument } from '../shell/settings/settingsDocument';
import { useAppSettings } from '../shell/settings';
import { lookup } from '../shell/i18n';
import { shortcutTable } from '../shell/keys';
import { SettingsView, type ModelCatalogue } from './SettingsView';

// The app hands the assistant's catalogue in; a small one of the same shape stands in for it.
const catalogue: ModelCatalogue = {
  providers: [
    { id: 'openai', label: 'OpenAI', needsApiKey: true },
    { id: 'claude', label: 'Claude', needsApiKey: true },
    { id: 'google', label: 'Google', needsApiKey: true },
    { id: 'ollama', label: 'Ollama', needsApiKey: false },
  ],
  models: {
    openai: [
      { id: 'gpt-5.4', label: 'GPT-5.4' },
      { id: 'gpt-4.1', label: 'GPT-4.1' },
    ],
    claude: [{ id: 'claude-sonnet-4-6', label: 'Claude Sonnet 4.6' }],
    google: [{ id: 'gemini-2.5-flash', label: 'Gemini 2.5 Flash' }],
    ollama: [
      { id: 'qwen3-coder:30b', label: 'Qwen 3 Coder (30B)' },
      { id: 'llama3.2:3b', label: 'Llama 3.2 (3B)' },
      { id: 'llama3.1:8b', label: 'Llama 3.1 (8B)' },
      { id: 'mistral', label: 'Mistral (7B)' },
    ],
  },
  defaults: { openai: 'gpt-4.1', claude: 'claude-sonnet-4-6', google: 'gemini-2.5-flash', ollama: 'llama3.2:3b' },
};
let restore = () => {};

afterEach(async () => {
  cleanup();
  await settingsDocument.idle();
  restore();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function Harness({ project }: { project?: { path: string; name: string } }) {
  const settings = useAppSettings();
  return (
    <SettingsView
      settings={settings}
      catalogue={catalogue}
      projectPath={project?.path}
      projectName={project?.name}
      onStartAgent={() => {}}
    />
  );
}

function open(file: FakeSettingsFile, section: string, project?: { path: string; name: string }) {
  restore = file.host.install();
  const view = render(<Harness project={project} />);
  fireEvent.click(view.container.querySelector(`[data-section="${section}"]`)!);
  return view;
}

const savedDocument = async (file: FakeSettingsFile) => {
  await settingsDocument.idle();
  return file.document();
};

const modelList = (models: [string, boolean, number, number, boolean?][]) =>
  JSON.stringify(
    models.map(([name, downloaded, size_mb, file_size, downloading = false]) => ({
      downloaded,
      downloading,
      file_size,
      filename: `ggml-${name}.bin`,
      name,
      size_mb,
    })),
  );

describe('Settings view', () => {
  it('shows "Saved" after a change but not when the file is read, and remembers the section', async () => {
    const file = FakeSettingsFile.withDocument({ theme: { mode: 'dark' } });
    const view = open(file, 'appearance');
    await waitFor(() => expect(view.container.querySelector('[data-value="dark"]')!.className).toContain('active'));
    expect(screen.queryByTestId('settings-saved')).toBeNull();

    fireEvent.click(view.container.querySelector('[data-value="light"]')!);
    await screen.findByTestId('settings-saved');
    expect(await savedDocument(file)).toMatchObject({ theme: { mode: 'light' } });

    fireEvent.click(view.container.querySelector('[data-section="shortcuts"]')!);
    view.unmount();
    render(<Harness />);
    // The table shows the key map's rows for this platform, each with its English description.
    const rows = within(screen.getByTestId('settings-shortcuts'))
      .getAllByRole('row')
      .map((row) => [...(row as HTMLTableRowElement).cells].map((cell) => cell.textContent));
    const keyMap = shortcutTable();
    expect(keyMap.length).toBeGreaterThan(0);
    expect(rows).toEqual(keyMap.map((row) => [row.keys, lookup('en', row.labelKey)]));
    expect(rows.filter(([, label]) => !label || label.startsWith('settings.'))).toEqual([]);
  });

  it('hides the temperature for a typed o3 model and lets it be set for others', async () => {
    const file = FakeSettingsFile.withDocument({ llm: { provider: 'openai', model: 'gpt-4.1' } });
    open(file, 'ai');
    const manual = await screen.findByRole('checkbox');
    fireEvent.click(manual);
    expect(await savedDocument(file)).toMatchObject({ llm: { temperature: 0.7 } });

    fireEvent.change(screen.getByTestId('settings-custom-model'), { target: { value: ' o3-mini ' } });
    expect(screen.getByTestId('settings-temperature-unsupported').textContent).toBe('Not available for reasoning models');
    expect(screen.queryByTestId('settings-temperature')).toBeNull();
    expect(await savedDocument(file)).toMatchObject({ llm: { model: 'o3-mini' } });
  });

  it('falls back to the catalogue and says so when no Ollama server answers', async () => {
    const fetch = vi.fn(async () => {
      throw new TypeError('connection refused');
    });
    vi.stubGlobal('fetch', fetch);
    const file = FakeSettingsFile.withDocument({ llm: { provider: 'ollama', ollamaUrl: 'http://127.0.0.1:9/' } });
    open(file, 'ai');
    expect((await screen.findByTestId('settings-ollama-status')).textContent).toBe('✗ Ollama not running');
    expect(fetch).toHaveBeenCalledWith('http://127.0.0.1:9/api/tags', expect.anything());
    const models = screen.getByTestId('settings-models');
    expect(
      within(models)
        .getAllByRole('button')
        .map((b) => b.getAttribute('data-value')),
    ).toEqual([null, 'qwen3-coder:30b', 'llama3.2:3b', 'llama3.1:8b', 'mistral']);
    // The model requests use while none is chosen, not the list's first.
    expect(within(models).getAllByRole('button')[0].textContent).toBe('Default (Llama 3.2 (3B))');
  });

  it('shows the assistant key for voice until a separate voice key is typed', async () => {
    const file = FakeSettingsFile.withDocument({ whisperProvider: 'openai', llm: { apiKeys: { openai: 'sk-shared' } } });
    file.host.handle('list_whisper_models', () => '[]');
    open(file, 'voice');
    const key = (await screen.findByTestId('settings-whisper-key')) as HTMLInputElement;
    await waitFor(() => expect(key.value).toBe('sk-shared'));
    expect(key.type).toBe('password');
    fireEvent.change(key, { target: { value: 'sk-voice' } });
    const saved = await savedDocument(file);
    expect(saved).toMatchObject({ whisperApiKey: 'sk-voice', llm: { apiKeys: { openai: 'sk-shared' } } });
  });

  it('selects another downloaded model after deleting the active one', async () => {
    let list = modelList([
      ['small', true, 466, 466e6],
      ['medium', true, 1500, 1500e6],
      ['large-v3', false, 3095, 0],
    ]);
    const file = FakeSettingsFile.withDocument({ whisperModel: 'small' });
    file.host
      .handle('list_whisper_models', () => list)
      .handle('delete_whisper_model', () => {
        list = modelList([
          ['small', false, 466, 0],
          ['medium', true, 1500, 1500e6],
          ['large-v3', false, 3095, 0],
        ]);
        return null;
      });
    const view = open(file, 'voice');
    await waitFor(() => expect(view.container.querySelector('[data-model="small"]')!.className).toContain('active'));
    fireEvent.click(within(view.container.querySelector<HTMLElement>('[data-model="small"]')!).getByTitle('Delete model'));
    await waitFor(() => expect(view.container.querySelector('[data-model="medium"]')!.className).toContain('active'));
    expect(file.host.callsOf('delete_whisper_model')).toEqual([{ modelName: 'small' }]);
    expect(await savedDocument(file)).toMatchObject({ whisperModel: 'medium' });
  });

  it('shows a capped progress while downloading, with the other downloads disabled', async () => {
    let partial = 0;
    let finish!: (path: string) => void;
    const file = FakeSettingsFile.withDocument({ whisperModel: 'small' });
    file.host
      .handle('list_whisper_models', () =>
        modelList([
          ['small', true, 466, 466e6],
          ['medium', false, 1500, partial],
          ['large-v3', false, 3095, 0],
        ]),
      )
      .handle('download_whisper_model', () => new Promise((resolve) => (finish = resolve)));
    const view = open(file, 'voice');
    const row = (name: string) => view.container.querySelector<HTMLElement>(`[data-model="${name}"]`)!;
    await waitFor(() => expect(row('medium')).not.toBeNull());
    fireEvent.click(within(row('medium')).getByTitle('Download model'));
    expect((within(row('large-v3')).getByTitle('Download model') as HTMLButtonElement).disabled).toBe(true);
    partial = 1600e6;
    await waitFor(() => expect(within(row('medium')).getByTestId('settings-download-progress').textContent).toContain('99%'));

    finish('/store/ggml-medium.bin');
    await waitFor(() => expect(row('large-v3').querySelector('button')!.disabled).toBe(false));
    expect(await savedDocument(file)).toMatchObject({ whisperModel: 'medium' });
  });

  it("shows the progress of another window's download, from the list and once the host says it began", async () => {
    let medium: [string, boolean, number, number, boolean] = ['medium', false, 1500, 0, false];
    const file = FakeSettingsFile.withDocument({ whisperModel: 'small' });
    file.host.handle('list_whisper_models', () => modelList([['small', true, 466, 466e6], medium, ['large-v3', false, 3095, 0]]));
    const view = open(file, 'voice');
    const row = (name: string) => view.container.querySelector<HTMLElement>(`[data-model="${name}"]`)!;
    await waitFor(() => expect(row('medium')).not.toBeNull());
    expect(within(row('medium')).queryByTestId('settings-download-progress')).toBeNull();

    // Another window begins: the host tells every window, and this one follows it.
    medium = ['medium', false, 1500, 750e6, true];
    file.host.emit('whisper-model-download', 'medium');
    await waitFor(() => expect(within(row('medium')).getByTestId('settings-download-progress').textContent).toContain('50%'));
    expect((within(row('large-v3')).getByTitle('Download model') as HTMLButtonElement).disabled).toBe(true);

    medium = ['medium', true, 1500, 1500e6, false];
    file.host.emit('whisper-model-download', 'medium');
    await waitFor(() => expect(within(row('medium')).getByTitle('Delete model')).toBeTruthy());
    expect(file.host.callsOf('download_whisper_model')).toEqual([]);

    // A window opened during a download shows it at once.
    view.unmount();
    medium = ['medium', false, 1500, 300e6, true];
    const again = render(<Harness />);
    fireEvent.click(again.container.querySelector('[data-section="voice"]')!);
    await waitFor(() =>
      expect(
        within(again.container.querySelector<HTMLElement>('[data-model="medium"]')!).getByTestId('settings-download-progress').textContent,
      ).toContain('20%'),
    );
    medium = ['medium', true, 1500, 1500e6, false];
    await waitFor(() => expect(again.container.querySelector('[data-testid="settings-download-progress"]')).toBeNull());
  });

  it('appends the project reference to an existing CLAUDE.md instead of replacing it', async () => {
    const file = new FakeSettingsFile();
    const written: Record<string, unknown>[] = [];
    file.host
      .handle('check_tool_installed', ({ tool }) => tool === 'claude')
      .handle('read_file_bytes', () => [...new TextEncoder().encode('# My rules\n')])
      .handle('write_text_file', (args) => {
        written.push(args);
        return null;
      });
    vi.stubGlobal('fetch', async () => new Response('{"models":[{"name":"qwen"}]}'));
    open(file, 'integrations', { path: '/home/u/shop', name: 'Shop' });
    const tools = await screen.findByTestId('settings-tools');
    await waitFor(() => expect(tools.textContent).toContain('✗ aider not installed'));
    expect(within(tools).getAllByRole('link')).toHaveLength(1);
    await screen.findByRole('option', { name: 'qwen' });

    fireEvent.click(screen.getByTestId('settings-write-context'));
    await waitFor(() => expect(screen.getByTestId('settings-write-context').textContent).toBe('✓ Save'));
    expect(file.host.callsOf('read_file_bytes')).toEqual([{ path: '/home/u/shop/CLAUDE.md' }]);
    expect(written).toEqual([
      {
        path: '/home/u/shop/CLAUDE.md',
        content:
          '# My rules\n\n# Project Context\n\nProject data is stored in `.brindlewick/project.json`.\nRead this file for phases, tasks, documents, and settings.\n\nProject: Shop\n',
      },
    ]);
  });

  it('writes nothing when CLAUDE.md cannot be read for another reason than its absence', async () => {
    const file = new FakeSettingsFile();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    file.host
      .handle('check_tool_installed', () => true)
      .handle('read_file_bytes', () => {
        throw 'Failed to read /p/CLAUDE.md: Permission denied (os error 13)';
      })
      .handle('write_text_file', () => null);
    vi.stubGlobal('fetch', async () => new Response('{}', { status: 500 }));
    open(file, 'integrations', { path: '/p', name: 'P' });
    fireEvent.click(await screen.findByTestId('settings-write-context'));
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to write CLAUDE.md:', expect.stringContaining('os error 13')));
    expect(file.host.callsOf('write_text_file')).toEqual([]);
  });
});
