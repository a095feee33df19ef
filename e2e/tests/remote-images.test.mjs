import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';
import { startProviderServer } from '../lib/provider-server.mjs';

// A 1×1 PNG.
const PNG = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
    '1f15c4890000000d49444154789c6360f8cfc0f01f0005000201e5d7bd1e0000000049454e44ae426082',
  'hex',
);

/** A second loopback server: serves the PNG at any address and counts what reaches it. */
async function startImageServer() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push({ url: req.url, headers: req.headers });
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PNG.length, 'Set-Cookie': 'seen=1' });
    res.end(PNG);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

describe('remote images: nothing a reply or a document names is fetched before the click', () => {
  let app;
  let provider;
  let images;
  let root;
  let projectDir;
  const find = (css) => app.driver.findElement(By.css(css));
  const requestsFor = (name) => images.requests.filter((r) => r.url.startsWith(`/${name}`));

  before(async () => {
    provider = await startProviderServer();
    images = await startImageServer();
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-remote-images-'));
    projectDir = path.join(root, 'Shop');
    fs.mkdirSync(projectDir);
    app = await launchApp({
      dialogAnswers: [projectDir],
      // The page may reach the provider's stand-in (the policy otherwise names only the real hosts).
      env: { BRINDLEWICK_TEST_PROVIDER_ORIGIN: provider.url },
      settings: { llm: { provider: 'openai', apiKeys: { openai: 'sk-e2e' }, model: 'gpt-4.1' } },
    });
    const open = await waitFor(
      async () => (await app.driver.findElements(By.css('[data-testid="welcome-open"]')))[0],
      'the welcome screen',
    );
    await open.click();
    await waitFor(() => fs.existsSync(path.join(projectDir, '.brindlewick', 'project.json')), 'project.json');
  });
  after(async () => {
    await app?.close();
    await provider?.close();
    await images?.close();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  it('the page itself can load no image from another address', async () => {
    const outcome = await app.run(
      `return new Promise((resolve) => {
         const image = new Image();
         image.onload = () => resolve('loaded');
         image.onerror = () => resolve('refused');
         image.src = arguments[0];
       });`,
      `${images.url}/probe.png`,
    );
    assert.equal(outcome, 'refused');
    assert.equal(requestsFor('probe').length, 0);
  });

  it('an image in an assistant reply waits for "Load image", then comes once through the host', async () => {
    const { driver } = app;
    await app.run('window.__brindlewickApiBases = { openai: arguments[0] };', provider.url);
    const address = `${images.url}/leak.png?data=Shop%20MVP`;
    provider.reply({ body: { choices: [{ message: { content: `Here is the chart: ![x](${address})` } }] } });

    await find('[data-testid="tool-assistant"]').click();
    const input = await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-input"]')))[0], 'the chat input');
    await waitFor(() => input.isEnabled(), 'the enabled input');
    await input.click();
    await input.sendKeys('Show me a chart', Key.ENTER);

    const messages = await find('[data-testid="assistant-messages"]');
    const placeholder = await waitFor(
      async () => (await messages.findElements(By.css('[data-testid="md-web-image"]')))[0],
      'the placeholder of the image',
    );
    assert.match(await messages.getText(), /Here is the chart:/);
    assert.match(await placeholder.getText(), new RegExp(address.replace(/[.?]/g, '\\$&')));
    assert.equal(requestsFor('leak').length, 0);

    await (await placeholder.findElement(By.css('[data-testid="md-load-image"]'))).click();
    await waitFor(
      () => app.run(`return document.querySelector('[data-testid="assistant-messages"] img.md-web-image')?.naturalWidth > 0`),
      'the image shown from its bytes',
    );
    const src = await app.run(`return document.querySelector('[data-testid="assistant-messages"] img.md-web-image').src`);
    assert.match(src, /^blob:/);
    assert.equal(requestsFor('leak').length, 1);
    assert.equal(requestsFor('leak')[0].url, '/leak.png?data=Shop%20MVP');
    assert.equal(requestsFor('leak')[0].headers.cookie, undefined);
    // The floating panel closes, so the next test reaches the Docs view.
    await find('[data-testid="tool-assistant"]').click();
  });

  it('an image in a document preview waits for "Load image" too', async () => {
    const { driver } = app;
    await find('[data-testid="nav-docs"]').click();
    await waitFor(
      () => app.run(`return !!document.querySelector('[data-testid="view-docs"]:not([hidden]) [data-testid="docs-view"]')`),
      'the Docs view',
    );
    await find('[data-testid="view-docs"] [data-testid="docs-new-document"]').click();
    await find('[data-testid="view-docs"] [data-testid="docs-add-form"] input').sendKeys('Guide', Key.ENTER);
    const row = await waitFor(
      () => driver.findElement(By.xpath(`//*[@data-testid="view-docs"]//*[@data-testid="docs-row"][.//span[normalize-space()="Guide"]]`)),
      'the document row',
    );
    await row.click();
    const editor = await waitFor(() => find('[data-testid="view-docs"] [data-testid="docs-textarea"]'), 'the editor');
    await editor.sendKeys(`![diagram](${images.url}/doc.png?n=1)`);
    await find('[data-testid="view-docs"] .docs-modes button[data-mode="preview"]').click();

    const preview = await waitFor(() => find('[data-testid="view-docs"] [data-testid="docs-editor-preview"]'), 'the preview');
    const placeholder = await waitFor(
      async () => (await preview.findElements(By.css('[data-testid="md-web-image"]')))[0],
      'the placeholder in the preview',
    );
    assert.match(await placeholder.getText(), /diagram/);
    assert.equal(requestsFor('doc').length, 0);

    await (await placeholder.findElement(By.css('[data-testid="md-load-image"]'))).click();
    await waitFor(
      () =>
        app.run(
          `return document.querySelector('[data-testid="view-docs"] [data-testid="docs-editor-preview"] img.md-web-image')?.naturalWidth > 0`,
        ),
      'the image in the preview',
    );
    assert.equal(requestsFor('doc').length, 1);
  });
});
