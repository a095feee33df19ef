// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeSettingsFile } from '../../testing/fakeSettingsFile';
import { ollamaFetch } from './ollama';
import { settingsDocument, setAt } from './settingsDocument';

describe('ollamaFetch', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('in the app asks the host, only once this window has written its changed address', async () => {
    const fake = FakeSettingsFile.withDocument({ llm: { ollamaUrl: 'http://old:11434' } });
    const restore = fake.host.install();
    const seen: string[] = [];
    vi.stubGlobal('location', { protocol: 'app:' });
    vi.stubGlobal('fetch', async (url: string) => {
      seen.push(`${url} ${(fake.document().llm as { ollamaUrl: string }).ollamaUrl}`);
      return new Response('{}');
    });
    try {
      const saved = settingsDocument.update((doc) => setAt(doc, ['llm', 'ollamaUrl'], 'http://new:11434'));
      await ollamaFetch('http://new:11434', '/api/tags');
      await saved;
      expect(seen).toEqual(['app://localhost/ollama/api/tags http://new:11434']);
    } finally {
      restore();
    }
  });

  it('elsewhere goes straight to the address of the setting', async () => {
    const seen: string[] = [];
    vi.stubGlobal('location', { protocol: 'http:' });
    vi.stubGlobal('fetch', async (url: string) => {
      seen.push(url);
      return new Response('{}');
    });
    await ollamaFetch('http://host:1234//', '/api/chat');
    await ollamaFetch('', '/api/tags');
    expect(seen).toEqual(['http://host:1234/api/chat', 'http://localhost:11434/api/tags']);
  });
});
