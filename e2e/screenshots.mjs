// Takes the README's screenshots from the real app: a small demo project, each main view shown the
// way a user would reach it (real clicks and keys). Run it again after changing how a view looks:
//   xvfb-run -a -s '-screen 0 1400x900x24' node e2e/screenshots.mjs [output folder]
// (scripts/screenshots.sh does exactly that; the default folder is docs/screenshots).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { launchApp, waitFor } from './lib/app.mjs';
import { newTab, typeInto, waitForScreen } from './tests/terminal-helpers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] ?? path.join(here, '..', 'docs', 'screenshots'));
fs.mkdirSync(out, { recursive: true });

const stamp = '2026-11-02T09:00:00.000Z';
const item = (id, title, phase, status, priority, type, description = '') => ({
  id,
  title,
  phase,
  status,
  priority,
  type,
  description,
  tags: [],
  createdAt: stamp,
  updatedAt: stamp,
});
const demo = {
  phases: [
    { id: 'p1', name: 'MVP', order: 0, description: 'What the first release needs' },
    { id: 'p2', name: 'Polish', order: 1, description: '' },
  ],
  items: [
    item('i1', 'Sign-in with e-mail links', 'p1', 'done', 'high', 'feature'),
    item(
      'i2',
      'Checkout keeps the basket after a reload',
      'p1',
      'in_progress',
      'critical',
      'bug',
      'Reproduce with two tabs open; the basket is stored per tab today.',
    ),
    item('i3', 'Order history page', 'p1', 'open', 'medium', 'feature'),
    item('i4', 'Empty states for every list', 'p2', 'open', 'low', 'task'),
    item('i5', 'Dark theme for the receipts', 'p2', 'open', 'low', 'idea'),
  ],
  notes: [
    {
      id: 'n1',
      title: 'Architecture',
      category: 'architecture',
      tags: [],
      createdAt: stamp,
      updatedAt: stamp,
      content: [
        '# Architecture',
        '',
        'The shop is a **Vite** front end over a small API.',
        '',
        '| Part | Where |',
        '|---|---|',
        '| Front end | `web/` |',
        '| API | `api/` |',
        '',
        '```ts',
        'export async function checkout(basket: Basket): Promise<Order> {',
        '  return api.post("/orders", basket);',
        '}',
        '```',
        '',
        "- [x] Payments through the provider's hosted page",
        '- [ ] Receipts as PDF',
        '',
      ].join('\n'),
    },
  ],
  chatMessages: [],
};

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-shots-'));
const projectDir = path.join(root, 'shop');
fs.mkdirSync(path.join(projectDir, '.brindlewick'), { recursive: true });
fs.writeFileSync(path.join(projectDir, '.brindlewick', 'project.json'), JSON.stringify(demo, null, 2));
fs.writeFileSync(
  path.join(projectDir, 'package.json'),
  JSON.stringify({ name: 'shop', dependencies: { react: '^19.0.0', vite: '^7.0.0' } }),
);

const app = await launchApp({ dialogAnswers: [projectDir] });
const exists = (selector) => app.run(`return !!document.querySelector(arguments[0])`, selector);
const click = async (selector) => (await app.driver.findElement(By.css(selector))).click();
const shoot = async (name) => {
  // Two frames, so what the last click changed has been painted.
  await app.run(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))`);
  fs.writeFileSync(path.join(out, `${name}.png`), await app.screenshot(), 'base64');
  console.log(`screenshots: ${name}.png`);
};

try {
  await app.driver.manage().window().setRect({ width: 1280, height: 800 });
  await waitFor(() => exists('[data-testid="welcome-open"]'), 'the welcome screen');
  await shoot('welcome');
  await click('[data-testid="welcome-open"]');
  await waitFor(() => exists('[data-testid="view-tasks"]'), 'the project');

  await click('[data-testid="nav-terminal"]');
  const tab = await newTab(app);
  await typeInto(app, tab, 'printf "\\033[1;32mready\\033[0m: %s\\n" "$(basename "$PWD")"; ls -a\n');
  await waitForScreen(app, tab, /ready: shop/, 'the command output');
  await click('[data-testid="tool-tasks"]');
  await waitFor(() => exists('[data-testid="tasks-side-panel"]'), 'the Tasks side panel');
  await shoot('terminal');
  await click('[data-testid="tool-tasks"]');
  await waitFor(async () => !(await exists('[data-testid="side-panel"]')), 'the side panel to close');

  await click('[data-testid="nav-tasks"]');
  await waitFor(() => exists('[data-testid="view-tasks"] [data-testid="item-row"]'), 'the board');
  const rows = await app.driver.findElements(By.css('[data-testid="view-tasks"] [data-testid="item-row"]'));
  await (await rows[1].findElement(By.css('[data-testid="item-expand"]'))).click();
  await waitFor(() => exists('[data-testid="view-tasks"] [data-testid="item-detail"]'), 'the item detail');
  await shoot('tasks');

  await click('[data-testid="nav-docs"]');
  await waitFor(() => exists('[data-testid="view-docs"] [data-testid="docs-row"]'), 'the document list');
  await click('[data-testid="view-docs"] [data-testid="docs-row"]');
  await waitFor(() => exists('[data-testid="view-docs"] [data-testid="docs-editor"]'), 'the document');
  // The middle of the three mode buttons: source and preview side by side.
  await click('[data-testid="view-docs"] .docs-modes button:nth-child(2)');
  await waitFor(() => exists('[data-testid="view-docs"] [data-testid="docs-editor-preview"] table'), 'the preview');
  await shoot('docs');

  await click('[data-testid="nav-settings"]');
  await waitFor(() => exists('[data-testid="settings-view"]'), 'the settings');
  await shoot('settings');
} finally {
  await app.close();
  fs.rmSync(root, { recursive: true, force: true });
}
