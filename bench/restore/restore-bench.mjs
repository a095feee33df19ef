// Restoring the workspace: the time from launching the app to a window whose TABS tabs (20 by
// default) all show their earlier output (LINES coloured lines each, 2,000 by default) above the
// divider, each with its new shell's prompt below it, against the same start with `restoreTerminals`
// off, until the window has the project open (the picker shows by itself; the bench clicks the
// project as a user would). The session is made by the app itself first: a project, TABS tabs each
// printing LINES lines, then a clean quit through the window's close button. Every launch then starts
// from that same session file, HOME and data folders; the two kinds alternate, ROUNDS times each
// (5 by default), and the figures are medians. After each launch settles (SETTLE_MS, 2000 by
// default) it also reports the memory (PSS) of the app's web process and of all its processes.
// The app runs under automation, as the end-to-end tests drive it; the end of each start is the
// moment the page itself saw it, by its own clock.
// Build first (scripts/build.sh), then run under a display: xvfb-run -a node bench/restore/restore-bench.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, waitFor } from '../../e2e/lib/app.mjs';
import { clickOn, newTab, typeInto, waitForScreen } from '../../e2e/tests/terminal-helpers.mjs';
import { mib, pssOf } from '../soak/processes.mjs';

const rounds = Number(process.env.ROUNDS ?? 5);
const tabs = Number(process.env.TABS ?? 20);
const lines = Number(process.env.LINES ?? 2000);
const settleMs = Number(process.env.SETTLE_MS ?? 2000);
const startLimitMs = 180000;
const wmClose = fileURLToPath(new URL('../../e2e/lib/wm-close.py', import.meta.url));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// One HOME and one set of data folders for every launch, as on a user's machine.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-restore-bench-'));
const project = path.join(root, 'aster');
const sessionFile = path.join(root, 'state', 'brindlewick', 'session.json');
const settingsFile = path.join(root, 'data', 'com.moltar.brindlewick', 'settings.json');
const printer = path.join(root, 'lines.sh');
for (const sub of ['home', 'data', 'config', 'cache', 'state']) fs.mkdirSync(path.join(root, sub));
fs.mkdirSync(project);
const env = {
  HOME: path.join(root, 'home'),
  XDG_DATA_HOME: path.join(root, 'data'),
  XDG_CONFIG_HOME: path.join(root, 'config'),
  XDG_CACHE_HOME: path.join(root, 'cache'),
  XDG_STATE_HOME: path.join(root, 'state'),
  SHELL: '/bin/bash',
};
// LINES lines of tab N: a number, the tab and a sentence, each part in a colour of its own (256
// colours, bold, dim), the last one "tab N line LINES:".
fs.writeFileSync(
  printer,
  `n=$1; i=1\nwhile [ $i -le ${lines} ]; do\n` +
    `  printf '\\033[38;5;%dm%04d\\033[0m \\033[1;3%dmtab %s line %d:\\033[0m \\033[2mthe quick brown fox jumps over the lazy dog\\033[0m\\n' $((16 + i % 216)) $i $((1 + i % 7)) "$n" $i\n` +
    `  i=$((i + 1))\ndone\n`,
);

function writeSettings(restoreTerminals) {
  let settings = {};
  try {
    settings = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
  } catch {
    // None yet.
  }
  fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
  fs.writeFileSync(settingsFile, JSON.stringify({ ...settings, restoreTerminals }, null, 2));
}

const exists = (app, selector) => app.run('return !!document.querySelector(arguments[0])', selector);

/** The first run: the project, TABS tabs with their lines, then a clean quit. Answers the session file's text. */
async function makeSession() {
  writeSettings(true);
  const app = await launchApp({ env, dialogAnswers: [project] });
  try {
    await waitFor(() => exists(app, '[data-testid="welcome-open"]'), 'the welcome screen');
    await clickOn(app, '[data-testid="welcome-open"]');
    await waitFor(() => exists(app, '[data-testid="project-button"][aria-pressed="true"]'), 'the project to open');
    await clickOn(app, '[data-testid="nav-terminal"]');
    for (let n = 1; n <= tabs; n++) {
      const id = await newTab(app);
      await typeInto(app, id, `sh ${printer} ${n}\n`);
      await waitForScreen(app, id, new RegExp(`tab ${n} line ${lines}:[^\\n]*\\n.*[$#]$`), `the last line of tab ${n}`, 60000);
    }
    // The window's close button; the page asks first, as shells are running.
    const [[, title]] = (await app.invoke('list_windows')).value;
    execFileSync('/usr/bin/python3', [wmClose, title]);
    await waitFor(() => exists(app, '[data-testid="close-confirm-quit"]'), 'the question before quitting');
    // The app may end before the driver has answered the click.
    const clicked = clickOn(app, '[data-testid="close-confirm-quit"]').catch((error) => error);
    await waitFor(() => app.exitStatus() !== null, 'the app to end', 30000).catch(async (error) => {
      throw (await clicked) ?? error;
    });
  } finally {
    await app.close();
  }
  const text = fs.readFileSync(sessionFile, 'utf8');
  const saved = JSON.parse(text);
  const window = saved.windows?.[0];
  const savedTabs = window?.state?.tabs ?? window?.tabs ?? [];
  const missing = [];
  for (let n = 1; n <= tabs; n++) if (!text.includes(`tab ${n} line ${lines}:`)) missing.push(n);
  if (saved.windows?.length !== 1 || savedTabs.length !== tabs || missing.length > 0)
    throw new Error(
      `the session holds ${saved.windows?.length} window(s), ${savedTabs.length} tab(s); last lines missing of tabs ${missing}`,
    );
  return text;
}

// Runs in the page every 10 ms from launch on, and keeps the page's time of the first moment each
// condition held in window.__restoreBench. For the restored start, every emulator's buffer is read
// (the emulators of hidden tabs draw nothing, so their screens cannot tell).
const watcher = `
  const bench = (window.__restoreBench = { started: performance.timeOrigin + performance.now(), checks: 0 });
  const now = () => performance.timeOrigin + performance.now();
  const tabs = arguments[0];
  const lines = arguments[1];
  const emulators = new Map();
  const done = new Map();
  // The emulator of a pane: the pane's controller, in a ref of the component that renders it.
  const emulatorOf = (element) => {
    const key = Object.keys(element).find((k) => k.startsWith('__reactFiber$'));
    for (let fiber = key && element[key], up = 0; fiber && up < 4; fiber = fiber.return, up++) {
      for (let hook = fiber.memoizedState; hook && typeof hook === 'object'; hook = hook.next) {
        const held = hook.memoizedState?.current;
        if (held && typeof held === 'object' && held.terminal?.buffer?.active) return held.terminal;
      }
    }
    return null;
  };
  // The tab's number when its buffer holds its last earlier line, the divider below it and a prompt below that.
  const restoredTab = (terminal) => {
    const buffer = terminal.buffer.active;
    let prompt = false;
    let divider = false;
    for (let i = buffer.length - 1; i >= Math.max(0, buffer.length - 120); i--) {
      const text = buffer.getLine(i)?.translateToString(true) ?? '';
      if (!divider) {
        if (text.includes('restored · ')) divider = true;
        else if (/[$#]\\s*$/.test(text)) prompt = true;
        continue;
      }
      const last = new RegExp('tab (\\\\d+) line ' + lines + ':').exec(text);
      if (last) return prompt ? Number(last[1]) : null;
    }
    return null;
  };
  const check = () => {
    bench.checks++;
    if (!bench.pickerAt && document.querySelector('[data-testid="picker-row"]')) bench.pickerAt = now();
    if (!bench.projectAt && document.querySelector('[data-testid="project-button"][aria-pressed="true"]') && !document.querySelector('[data-testid="picker-row"]'))
      bench.projectAt = now();
    if (!bench.restoredAt) {
      for (const pane of document.querySelectorAll('.terminal-pane[data-terminal-id]')) {
        const id = pane.dataset.terminalId;
        if (done.has(id)) continue;
        let terminal = emulators.get(id);
        if (!terminal) {
          terminal = emulatorOf(pane);
          if (terminal) emulators.set(id, terminal);
        }
        const n = terminal && restoredTab(terminal);
        if (n) done.set(id, n);
      }
      if (new Set(done.values()).size === tabs) bench.restoredAt = now();
      else if (bench.checks > 500 && emulators.size === 0 && document.querySelector('.terminal-pane'))
        bench.error = 'no emulator found behind the terminal panes';
    }
    if (bench.checks === 1) bench.heldAtFirstCheck = !!(bench.restoredAt || bench.projectAt);
    if (!(bench.restoredAt && bench.projectAt)) bench.timer = setTimeout(check, 10);
  };
  check();`;

const benchState = (app) => app.run('return window.__restoreBench ?? null');

/** One launch: answers the milliseconds from launch to each moment the page saw, and the memory once settled. */
async function start(kind, session) {
  fs.mkdirSync(path.dirname(sessionFile), { recursive: true });
  fs.writeFileSync(sessionFile, session, { mode: 0o600 });
  writeSettings(kind === 'restore');
  const app = await launchApp({ env });
  try {
    await app.run(watcher, tabs, lines);
    const since = (at) => (at ? at - app.launchedAt : null);
    let state;
    if (kind === 'restore') {
      state = await waitFor(
        async () => {
          const s = await benchState(app);
          if (s?.error) throw new Error(s.error);
          return s?.restoredAt && s;
        },
        'every tab restored',
        startLimitMs,
      );
    } else {
      await waitFor(async () => (await benchState(app))?.pickerAt, 'the project picker', startLimitMs);
      await clickOn(app, `[data-testid="picker-row"][data-path="${project}"]`);
      state = await waitFor(
        async () => {
          const s = await benchState(app);
          return s?.projectAt && s;
        },
        'the project to open',
        startLimitMs,
      );
    }
    await sleep(settleMs);
    const pss = pssOf(app.appPid());
    return {
      ms: since(kind === 'restore' ? state.restoredAt : state.projectAt),
      projectMs: since(state.projectAt),
      pickerMs: since(state.pickerAt),
      bootMs: since(state.started),
      heldAtFirstCheck: state.heldAtFirstCheck,
      pss,
    };
  } finally {
    await app.run('clearTimeout(window.__restoreBench?.timer)').catch(() => {});
    await app.close();
  }
}

try {
  const loadBefore = os.loadavg()[0];
  const session = await makeSession();
  console.log(`session: ${tabs} tabs of ${lines} lines, ${(session.length / 1e6).toFixed(1)} MB`);
  // One launch of each first, unmeasured, so both find their files in the page cache.
  await start('plain', session);
  await start('restore', session);
  const rows = [];
  for (let round = 0; round < rounds; round++) {
    // Alternating order, so a drift in the machine's load hits both alike.
    const order = round % 2 === 0 ? ['restore', 'plain'] : ['plain', 'restore'];
    const row = {};
    for (const kind of order) row[kind] = await start(kind, session);
    rows.push(row);
    console.log(
      `  round ${round + 1}: restored ${row.restore.ms.toFixed(0)} ms (project open ${row.restore.projectMs?.toFixed(0)} ms), ` +
        `without restore ${row.plain.ms.toFixed(0)} ms (picker ${row.plain.pickerMs?.toFixed(0)} ms)`,
    );
  }
  const loadAfter = os.loadavg()[0];
  const restoredMs = median(rows.map((r) => r.restore.ms));
  const plainMs = median(rows.map((r) => r.plain.ms));
  const ratio = median(rows.map((r) => r.restore.ms / r.plain.ms));
  const memory = (kind, part) => mib(median(rows.map((r) => r[kind].pss[part])));
  console.log(JSON.stringify({ rounds, tabs, lines, settleMs, loadAverage: [loadBefore, loadAfter], rows }));
  console.log(`restore, ${rounds} alternating rounds (load average ${loadBefore.toFixed(2)} → ${loadAfter.toFixed(2)}):`);
  console.log(`  ${tabs} tabs of ${lines} lines restored, each with its prompt: ${restoredMs.toFixed(0)} ms`);
  console.log(`  without restore, the project open:            ${plainMs.toFixed(0)} ms`);
  console.log(`  median ratio ${ratio.toFixed(2)}`);
  if (rows.some((r) => r.restore.heldAtFirstCheck))
    console.log('  (some restores were complete before the page could be watched: those figures are upper bounds)');
  for (const [kind, name] of [
    ['restore', 'restored'],
    ['plain', 'without restore'],
  ])
    console.log(
      `  memory ${settleMs} ms later, ${name}: web process ${memory(kind, 'web').toFixed(0)} MiB, all processes ${memory(kind, 'total').toFixed(0)} MiB`,
    );
} finally {
  fs.rmSync(root, { recursive: true, force: true, maxRetries: 30, retryDelay: 100 });
}
