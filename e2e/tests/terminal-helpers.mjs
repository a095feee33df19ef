// Helpers for driving the terminal workspace of the real app: tabs, panes and what they show.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor } from '../lib/app.mjs';

/** A folder of stand-in programs that record how they were started, to be put first on PATH. */
export function fakePrograms(names) {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-fake-agents-'));
  for (const name of names) {
    // Records the argument count, every argument on its own line, and the folder it ran in.
    fs.writeFileSync(
      path.join(bin, name),
      `#!/bin/sh\n{ echo "argc=$#"; for a in "$@"; do echo "arg=$a"; done; echo "pwd=$PWD";` +
        ` env | grep -E '^(ANTHROPIC|OLLAMA)_' | sort; } > "${bin}/${name}.tmp"; mv "${bin}/${name}.tmp" "${bin}/${name}.log"\necho "${name} ran"\n`,
      { mode: 0o755 },
    );
  }
  return {
    bin,
    log: (name) => (fs.existsSync(path.join(bin, `${name}.log`)) ? fs.readFileSync(path.join(bin, `${name}.log`), 'utf8') : null),
  };
}

/** A real pointer click on the element (an overlay over it would catch the click and fail the test). */
/** A real click on an element, scrolled into view first (a strip of many tabs scrolls sideways). */
export const clickOn = async (app, selector) => {
  const element = await app.driver.findElement(By.css(selector));
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: "nearest", inline: "nearest" })', element);
  await element.click();
};

/** Ids of the tabs in the strip, in display order. */
export const tabIds = (app) =>
  app.run(`return [...document.querySelectorAll('.terminal-tab[data-tab-id]')].map((tab) => tab.dataset.tabId)`);

export const tabNames = (app) =>
  app.run(`return [...document.querySelectorAll('.terminal-tab[data-tab-id] .terminal-tab-name')].map((e) => e.textContent)`);

/** Clicks "+" and returns the new tab's id once its shell has printed a prompt. */
export async function newTab(app) {
  // The workspace is loaded when the window first needs it, so its strip may still be on its way.
  await waitFor(() => app.run(`return !!document.querySelector('.terminal-tabstrip button[title^="New Tab"]')`), 'the tab strip');
  const before = await tabIds(app);
  await clickOn(app, '.terminal-tabstrip button[title^="New Tab"]');
  const id = await waitFor(async () => (await tabIds(app)).find((tab) => !before.includes(tab)), 'a new tab');
  await waitFor(async () => (await paneText(app, id)).trim().length > 0, `the prompt of ${id}`);
  return id;
}

/** The text on the screen of a tab's pane, one line per row, trailing blanks removed. */
export const paneText = (app, id) =>
  app.run(
    `const rows = document.querySelectorAll('.terminal-pane[data-terminal-id="' + arguments[0] + '"] .xterm-rows > div');
     return [...rows].map((row) => row.textContent.replace(/\\s+$/, '')).join('\\n');`,
    id,
  );

/** Types into the tab's emulator as keyboard input ("\n" presses Enter). */
export async function typeInto(app, id, text) {
  const input = await app.driver.findElement(By.css(`.terminal-pane[data-terminal-id="${id}"] .xterm-helper-textarea`));
  await input.sendKeys(text);
}

/** Waits until the tab's screen matches `pattern`; returns the match. A timeout shows the screen. */
export async function waitForScreen(app, id, pattern, what = String(pattern), timeoutMs = 15000) {
  try {
    return await waitFor(async () => (await paneText(app, id)).match(pattern), `${what} in ${id}`, timeoutMs);
  } catch (error) {
    error.message += `\n--- screen of ${id} ---\n${await paneText(app, id).catch(() => '(unreadable)')}`;
    throw error;
  }
}

/**
 * Login shells of the app's HOME put `bin` first on PATH (the system profile resets PATH, so the
 * app's environment alone does not reach them).
 */
export function loginPath(app, bin) {
  fs.writeFileSync(path.join(app.dir, 'home', '.bash_profile'), `PATH="${bin}:$PATH"\n`);
}

/** Runs a command line in the tab and waits for `pattern` in its output. */
export async function runIn(app, id, command, pattern) {
  await typeInto(app, id, `${command}\n`);
  return waitForScreen(app, id, pattern, command);
}

/** Opens the tab's context menu and returns the texts of its entries. */
export async function openTabMenu(app, id) {
  // WebKitWebDriver's right click ends in a left-button mouseup and click, which close the menu it
  // opened; so the menu's event is sent in the page, where the tab's own handler receives it.
  await app.run(
    `const tab = document.querySelector('.terminal-tab[data-tab-id="' + arguments[0] + '"]');
     const box = tab.getBoundingClientRect();
     tab.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 5, clientY: box.top + 5 }));`,
    id,
  );
  return waitFor(
    () =>
      app.run(
        `const menu = document.querySelector('.terminal-context-menu'); return menu && [...menu.querySelectorAll('button')].map((b) => b.textContent)`,
      ),
    'the tab menu',
  );
}

export async function clickMenuEntry(app, text) {
  const entries = await app.driver.findElements(By.css('.terminal-context-menu button'));
  for (const entry of entries) {
    if ((await entry.getText()) === text) return entry.click();
  }
  throw new Error(`no entry "${text}" in the tab menu`);
}

/** The text area of the command bar under a tab's pane. */
export const commandBar = (app, id) => app.driver.findElement(By.css(`[data-command-bar="${id}"] textarea`));

/**
 * Opens a project through the sidebar's project button and the folder chooser, whose answer the
 * launch scripted (launchApp's dialogAnswers); waits until the project named `name` is active.
 */
export async function openProject(app, name) {
  await clickOn(app, '[data-testid="project-button"]');
  // With projects in the list, the button opens the picker, which offers the folder chooser;
  // without any, it opens the chooser at once.
  const pickerOrDone = await waitFor(
    () =>
      app.run(
        `return document.querySelector('[data-testid="picker-open-folder"]') ? 'picker' : document.querySelector('[data-testid="project-button"]').textContent.includes(arguments[0]) && 'done'`,
        name,
      ),
    'the project picker or the project',
  );
  if (pickerOrDone === 'picker') await clickOn(app, '[data-testid="picker-open-folder"]');
  await waitFor(
    async () => (await app.run(`return document.querySelector('[data-testid="project-button"]').textContent`)).includes(name),
    `project ${name} to be active`,
  );
}

/**
 * Puts `projects` ({name, path}) into the settings with `extra` settings and reloads the page, so
 * the window starts with a known list and no active project; the picker that then opens by itself
 * is closed. Sessions started by the previous page keep running in the host.
 */
export async function reloadWithSettings(app, projects, extra = {}) {
  const document = {
    ...extra,
    projects: projects.map((project, i) => ({ id: `known${i}`, name: project.name, path: project.path, favorite: false })),
  };
  const saved = await app.invoke('save_app_settings', { data: JSON.stringify(document, null, 2) });
  if (!saved.ok) throw new Error(`save_app_settings: ${saved.error}`);
  await app.driver.navigate().refresh();
  await app.waitForPage();
  await waitFor(() => app.run(`return !!document.querySelector('[data-testid="picker-cancel"]')`), 'the project picker');
  await clickOn(app, '[data-testid="picker-cancel"]');
  await waitFor(
    () => app.run(`return !!document.querySelector('.terminal-workspace') && !document.querySelector('[data-testid="picker-cancel"]')`),
    'the terminal view',
  );
}
