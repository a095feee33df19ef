import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitFor } from '../lib/app.mjs';
import { startProviderServer } from '../lib/provider-server.mjs';

describe('assistant: the page connects only where the policy allows', () => {
  let app;
  let ollama;
  let other;

  before(async () => {
    ollama = await startProviderServer();
    other = await startProviderServer();
    app = await launchApp({ settings: { llm: { provider: 'ollama', ollamaUrl: `${ollama.url}/` } } });
  });
  after(async () => {
    await app?.close();
    await ollama?.close();
    await other?.close();
  });

  it('reaches the Ollama server of the settings and nothing else', async () => {
    const fetchFrom = (url) =>
      app.run(
        `return fetch(arguments[0]).then((r) => r.json()).then((j) => 'ok ' + j.models.length, (e) => 'failed ' + e.name);`,
        url,
      );
    assert.equal(await fetchFrom(`${ollama.url}/api/tags`), 'ok 1');
    assert.match(await fetchFrom(`${other.url}/api/tags`), /^failed/);
    assert.equal(other.requests.length, 0);
    await waitFor(() => ollama.requests.length >= 1, 'the request at the Ollama server');
  });
});
