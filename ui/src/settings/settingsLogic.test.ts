import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS } from '../shell/settings';
import {
  claudeMdContent,
  downloadProgress,
  effectiveModel,
  expectedDownloadBytes,
  followDownload,
  formatModelSize,
  modelAfterDelete,
  ollamaBaseUrl,
  ollamaConnectedLine,
  ollamaModelNames,
  orderFonts,
  parseWhisperModels,
  projectReference,
  runDownload,
  SavedIndicator,
  settingsSignature,
  temperatureAdjustable,
  type MeasuringContext,
  type WhisperModelEntry,
} from './settingsLogic';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const entry = (name: string, downloaded: boolean, size_mb = 466, file_size = 0, downloading = false): WhisperModelEntry => ({
  name,
  downloaded,
  downloading,
  size_mb,
  file_size,
});

describe('saved indicator', () => {
  it('changes with every listed value and ignores the others', () => {
    const base = settingsSignature(DEFAULT_SETTINGS);
    const listed = {
      mode: 'dark',
      llmApiKeys: { openai: 'sk-1' },
      llmTemperature: 0.7,
      terminalFontSize: 15,
      moltarUrl: 'ws://x',
      openInLumivard: false,
    } as const;
    for (const [key, value] of Object.entries(listed)) {
      expect(settingsSignature({ ...DEFAULT_SETTINGS, [key]: value }), key).not.toBe(base);
    }
    // Colours and the Ollama address are not part of it.
    const unlisted = { ...DEFAULT_SETTINGS, customAccent: '#ff0000', ollamaUrl: 'http://x' };
    expect(settingsSignature(unlisted)).toBe(base);
  });

  it('lights on a change, not on the first value, and goes off 2 s after the last change', () => {
    vi.useFakeTimers();
    const shown: boolean[] = [];
    const indicator = new SavedIndicator((on) => shown.push(on));
    indicator.observe('a');
    indicator.observe('a');
    expect(shown).toEqual([]);
    indicator.observe('b');
    expect(shown).toEqual([true]);
    vi.advanceTimersByTime(1500);
    indicator.observe('c');
    vi.advanceTimersByTime(1999);
    expect(shown).toEqual([true, true]);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual([true, true, false]);
  });
});

describe('temperature', () => {
  it.each([
    ['openai', 'o3', false],
    ['openai', 'o3-mini', false],
    ['openai', 'o1-preview', false],
    ['openai', 'o4-mini', false],
    ['openai', 'gpt-5-mini', false],
    ['openai', 'gpt-4.1', true],
    ['claude', 'o3', true],
    ['ollama', 'gpt-5', true],
  ] as const)('%s %s adjustable: %s', (provider, model, adjustable) => {
    expect(temperatureAdjustable(provider, model)).toBe(adjustable);
  });

  it('judges the typed model before the chosen one and the provider default last', () => {
    expect(effectiveModel('  o3-custom ', 'gpt-4.1', 'gpt-5.4')).toBe('o3-custom');
    expect(effectiveModel('   ', 'gpt-4.1', 'gpt-5.4')).toBe('gpt-4.1');
    expect(effectiveModel('', '', 'gpt-5.4')).toBe('gpt-5.4');
  });
});

describe('Ollama', () => {
  it('addresses the tags of the configured or default server', () => {
    expect(ollamaBaseUrl('http://host:1234///')).toBe('http://host:1234');
    expect(ollamaBaseUrl('')).toBe('http://localhost:11434');
  });

  it('takes the non-empty names of the reply', () => {
    expect(ollamaModelNames({ models: [{ name: 'a' }, { name: '' }, { size: 1 }, null, { name: 'b' }] })).toEqual(['a', 'b']);
    expect(ollamaModelNames({ models: 'x' })).toEqual([]);
    expect(ollamaModelNames(null)).toEqual([]);
  });

  it('counts models in the status line', () => {
    expect(ollamaConnectedLine(1)).toBe('✓ Connected (1 model)');
    expect(ollamaConnectedLine(0)).toBe('✓ Connected (0 models)');
    expect(ollamaConnectedLine(3)).toBe('✓ Connected (3 models)');
  });
});

describe('Whisper models', () => {
  it('reads the host list and counts anything else as empty', () => {
    const text = JSON.stringify([
      { downloaded: true, file_size: 466000000, filename: 'ggml-small.bin', name: 'small', size_mb: 466 },
      { downloaded: false, downloading: true, file_size: 7, filename: 'ggml-medium.bin', name: 'medium', size_mb: 1500 },
      { downloaded: false, file_size: 0, filename: 'x', name: '', size_mb: 1 },
    ]);
    expect(parseWhisperModels(text)).toEqual([entry('small', true, 466, 466000000), entry('medium', false, 1500, 7, true)]);
    expect(parseWhisperModels('not json')).toEqual([]);
    expect(parseWhisperModels('{"name":"small"}')).toEqual([]);
  });

  it.each([
    [466, '466 MB'],
    [999, '999 MB'],
    [1000, '1.0 GB'],
    [1500, '1.5 GB'],
    [3095, '3.1 GB'],
  ])('shows %i MB as %s', (mb, text) => expect(formatModelSize(mb)).toBe(text));

  it('never shows 100 % before the download has answered', () => {
    const expected = expectedDownloadBytes([entry('medium', false, 1500)], 'medium');
    expect(expected).toBe(1_500_000_000);
    expect(expectedDownloadBytes([], 'tiny')).toBe(500_000_000);
    expect(downloadProgress(0, expected)).toBeNull();
    expect(downloadProgress(750_000_000, expected)).toBe(50);
    expect(downloadProgress(1_499_000_000, expected)).toBe(99);
    // The nominal size is rounded: the file may grow past it.
    expect(downloadProgress(1_600_000_000, expected)).toBe(99);
  });

  it.each([
    ['the active model, medium also there', 'small', 'small', [entry('small', true), entry('medium', true)], 'medium'],
    ['the active model, nothing else there', 'medium', 'medium', [entry('small', false), entry('medium', true)], 'small'],
    [
      'the active model, the first other downloaded',
      'small',
      'small',
      [entry('small', true), entry('medium', false), entry('large-v3', true)],
      'large-v3',
    ],
    ['another model', 'medium', 'small', [entry('small', true), entry('medium', true)], 'small'],
  ])('deleting %s selects the right model', (_case, deleted, selected, before, next) => {
    expect(modelAfterDelete(before, deleted, selected)).toBe(next);
  });
});

describe('download', () => {
  it('polls every 500 ms, caps the progress, and selects the model when the host answers', async () => {
    vi.useFakeTimers();
    let partial = 0;
    let finish!: (path: string) => void;
    const progress: number[] = [];
    const selected: string[] = [];
    const list = vi.fn(async () => [entry('medium', partial >= 1_500_000_000, 1500, partial)]);
    const done = runDownload('medium', 1_500_000_000, {
      listModels: list,
      download: () => new Promise<string>((resolve) => (finish = resolve)),
      selectModel: (name) => selected.push(name),
      onList: () => {},
      onProgress: (percent) => progress.push(percent),
    });
    await vi.advanceTimersByTimeAsync(499);
    expect(list).not.toHaveBeenCalled();
    partial = 300_000_000;
    await vi.advanceTimersByTimeAsync(1);
    partial = 1_500_000_000;
    await vi.advanceTimersByTimeAsync(500);
    expect(progress).toEqual([20, 99]);
    expect(selected).toEqual([]);
    finish('/models/ggml-medium.bin');
    await done;
    expect(selected).toEqual(['medium']);
    const calls = list.mock.calls.length;
    await vi.advanceTimersByTimeAsync(2000);
    expect(list.mock.calls.length).toBe(calls);
  });

  it('logs a failure, selects nothing and stops polling', async () => {
    vi.useFakeTimers();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const list = vi.fn(async () => []);
    const selectModel = vi.fn();
    await runDownload('small', 466_000_000, {
      listModels: list,
      download: async () => {
        throw 'Download failed';
      },
      selectModel,
      onList: () => {},
      onProgress: () => {},
    });
    expect(error).toHaveBeenCalledWith('Download failed:', 'Download failed');
    expect(selectModel).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2000);
    expect(list).not.toHaveBeenCalled();
  });
});

describe('a download another window runs', () => {
  it('is followed when the host refuses a second one: progress until it ends, and no model selected here', async () => {
    vi.useFakeTimers();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let partial = 300_000_000;
    let running = true;
    const progress: number[] = [];
    const lists: WhisperModelEntry[][] = [];
    const selectModel = vi.fn();
    const done = runDownload('medium', 1_500_000_000, {
      listModels: async () => [entry('medium', !running, 1500, partial, running)],
      download: async () => {
        throw 'already downloading';
      },
      selectModel,
      onList: (models) => lists.push(models),
      onProgress: (percent) => progress.push(percent),
    });
    await vi.advanceTimersByTimeAsync(500);
    partial = 750_000_000;
    await vi.advanceTimersByTimeAsync(500);
    expect(progress).toEqual([20, 50]);
    running = false;
    partial = 1_500_000_000;
    await vi.advanceTimersByTimeAsync(500);
    await done;
    expect(progress).toEqual([20, 50]);
    expect(lists).toEqual([[entry('medium', true, 1500, 1_500_000_000)]]);
    expect(selectModel).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });

  it('stops being followed when the list cannot be read', async () => {
    vi.useFakeTimers();
    const onList = vi.fn();
    const done = followDownload('small', 466_000_000, {
      listModels: async () => {
        throw 'no host';
      },
      onList,
      onProgress: () => {},
    });
    await vi.advanceTimersByTimeAsync(500);
    await done;
    expect(onList).not.toHaveBeenCalled();
  });
});

describe('font test', () => {
  // A drawing context in which only the listed families exist: others fall back to serif.
  function fakeContext(installed: string[]): MeasuringContext {
    return {
      font: '',
      measureText() {
        const family = /"([^"]+)"/.exec(this.font)?.[1];
        return { width: family && installed.includes(family) ? 700 + family.length : 640 };
      },
    };
  }

  it('lists installed fonts first, each group in table order, the generic family always installed', () => {
    const rows = orderFonts(fakeContext(['Fira Code', 'Menlo']));
    expect(rows.map((row) => [row.font.label, row.installed])).toEqual([
      ['Fira Code', true],
      ['Menlo', true],
      ['System Monospace', true],
      ['MesloLGS NF', false],
      ['JetBrains Mono', false],
      ['SF Mono', false],
      ['Cascadia Code', false],
      ['Monaco', false],
      ['Courier New', false],
    ]);
  });

  it('counts every tested font as missing without a drawing context', () => {
    const rows = orderFonts(null);
    expect(rows.filter((row) => row.installed).map((row) => row.font.label)).toEqual(['System Monospace']);
  });
});

describe('project reference in CLAUDE.md', () => {
  const reference =
    '# Project Context\n\nProject data is stored in `.brindlewick/project.json`.\nRead this file for phases, tasks, documents, and settings.\n\nProject: Shop\n';

  it('is the six lines with the project name, or Unknown', () => {
    expect(projectReference('Shop')).toBe(reference);
    expect(projectReference('')).toMatch(/\nProject: Unknown\n$/);
  });

  it.each([
    ['no file', null, reference],
    ['an empty file', '\n', reference],
    ['own instructions', '# Rules\nUse tabs.\n', `# Rules\nUse tabs.\n\n${reference}`],
    ['own instructions without a final newline', '# Rules', `# Rules\n\n${reference}`],
    ['the reference already there', `# Rules\n\n${reference}`, null],
  ])('with %s', (_case, existing, written) => {
    expect(claudeMdContent(existing, 'Shop')).toBe(written);
  });
});
