// @vitest-environment node
import { afterAll, beforeAll, beforeEach, expect, it } from 'vitest';
import { checkOllama, hasModel } from './ollamaStatus';
import { json, startProviderServer, text, type ProviderTestServer } from '../testing/providerTestServer';

let server: ProviderTestServer;
beforeAll(async () => {
  server = await startProviderServer();
});
afterAll(() => server.close());
beforeEach(() => server.reset());

it('finds the chosen model among the installed ones', async () => {
  const tags = json({ models: [{ name: 'llama3.2:3b' }, { name: 'mistral:latest' }, { name: '' }, {}] });
  server.reply(tags, tags, tags);
  expect(await checkOllama(`${server.url}/`, 'llama3.2:3b')).toEqual({ kind: 'ready' });
  expect(await checkOllama(server.url, 'mistral')).toEqual({ kind: 'ready' });
  expect(await checkOllama(server.url, 'qwen3-coder:30b')).toEqual({
    kind: 'modelMissing',
    model: 'qwen3-coder:30b',
    installed: ['llama3.2:3b', 'mistral:latest'],
  });
  expect(server.requests.map((r) => [r.method, r.url])).toEqual(Array(3).fill(['GET', '/api/tags']));
  expect(hasModel(['llama3.2:3b'], 'llama3.2')).toBe(false);
});

it('reports a server that does not answer, or fails, as unreachable at its address', async () => {
  server.reply(text('nope', 500));
  expect(await checkOllama(server.url, 'mistral')).toEqual({ kind: 'unreachable', url: server.url });
  const gone = await startProviderServer();
  await gone.close();
  expect(await checkOllama(`${gone.url}//`, 'mistral')).toEqual({ kind: 'unreachable', url: gone.url });
});
