// Takes the README's screenshots from the real app: a small demo project, each main view shown the
// way a user would reach it (real clicks and keys). Run it again after changing how a view looks:
//   xvfb-run -a -s '-screen 0 1400x900x24' node e2e/screenshots.mjs [output folder]
// (scripts/screenshots.sh does exactly that; the default folder is docs/screenshots).
// Every start shares one HOME and one set of data folders, as on a user's machine, so the last
// picture shows the workspace brought back after the app was killed with Claude Code running.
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
// The project in the demo HOME, so the shell's prompt reads ~/shop.
const home = path.join(root, 'home');
const projectDir = path.join(home, 'shop');
fs.mkdirSync(path.join(projectDir, '.brindlewick'), { recursive: true });
fs.writeFileSync(path.join(projectDir, '.brindlewick', 'project.json'), JSON.stringify(demo, null, 2));
fs.writeFileSync(
  path.join(projectDir, 'package.json'),
  JSON.stringify({ name: 'shop', dependencies: { react: '^19.0.0', vite: '^7.0.0' } }),
);

// A stand-in for Claude Code, first on PATH of the login shells: it announces itself and stays the
// terminal's foreground program, named claude, until its input ends.
const bin = path.join(root, 'bin');
fs.mkdirSync(bin);
fs.writeFileSync(path.join(home, '.bash_profile'), `PATH="${bin}:$PATH"\n`);
fs.writeFileSync(
  path.join(bin, 'claude'),
  '#!/bin/sh\necho "Working on: Checkout keeps the basket after a reload"\nwhile IFS= read -r line; do :; done\n',
  { mode: 0o755 },
);
const env = {
  HOME: home,
  XDG_DATA_HOME: path.join(root, 'data'),
  XDG_CONFIG_HOME: path.join(root, 'config'),
  XDG_STATE_HOME: path.join(root, 'state'),
  PATH: `${bin}:${process.env.PATH}`,
  SHELL: '/bin/bash',
};
const sessionFile = path.join(root, 'state', 'brindlewick', 'session.json');
const savedSession = () => {
  try {
    return JSON.parse(fs.readFileSync(sessionFile, 'utf8'));
  } catch {
    return null;
  }
};

let app = await launchApp({ env, dialogAnswers: [projectDir] });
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
  // The terminal's settings, with restoring the workspace after a restart.
  await click('[data-testid="settings-view"] [data-section="terminal"]');
  await waitFor(() => exists('[data-testid="settings-section-terminal"]'), 'the terminal settings');
  await shoot('settings');

  // Claude Code in the terminal tab when the app is killed; the next start brings the tab back with
  // its earlier output and offers to resume.
  await click('[data-testid="nav-terminal"]');
  await typeInto(app, tab, 'claude\n');
  await waitForScreen(app, tab, /Working on: /, 'the stand-in claude');
  await waitFor(() => {
    const session = savedSession();
    const text = JSON.stringify(session ?? {});
    return session?.windows?.[0]?.state?.view === 'terminal' && text.includes('Working on: ') && text.includes('"claude"');
  }, 'the saved session with claude running');
  process.kill(app.appPid(), 'SIGKILL');
  await app.close();
  app = await launchApp({ env });
  await app.driver.manage().window().setRect({ width: 1280, height: 800 });
  await waitFor(() => exists(`[data-slot="${tab}"] [data-testid="resume-bar"]`), 'the resume bar');
  await waitForScreen(app, tab, /Working on: [\s\S]*restored · /, 'the restored output');
  await shoot('restore');
} finally {
  await app.close();
  // WebKit's helper processes may still write for a moment after the app ended; a folder left
  // behind in /tmp is no reason to lose the pictures taken.
  try {
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 30, retryDelay: 100 });
  } catch (e) {
    console.warn(`screenshots: could not remove ${root}: ${e.message}`);
  }
}
