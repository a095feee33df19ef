// The app under load: WINDOWS (default 3) windows with TERMINALS (default 20) terminal tabs between
// them, every terminal printing continuously, for MINUTES (default 10). Each window's page calls a
// no-op command (list_windows) every 100 ms and records its round trip; every 30 s each window must
// answer a script within 10 s. Reports the round trip's median, p99 and maximum per window and over
// all of them (target: p99 ≤ 50 ms), and whether every window always answered.
// Run under a display: xvfb-run -a node bench/soak/load-bench.mjs (MINUTES=1 for a short run; VIEW=tasks
// to keep the terminals out of sight)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, waitFor } from '../../e2e/lib/app.mjs';
import { clickOn, newTab, openProject } from '../../e2e/tests/terminal-helpers.mjs';
import { processTree } from '../../e2e/lib/processes.mjs';
import { cpuMs, mib, pssOf } from './processes.mjs';

const MINUTES = Number(process.env.MINUTES ?? 10);
const WINDOWS = Number(process.env.WINDOWS ?? 3);
const TERMINALS = Number(process.env.TERMINALS ?? 20);
const CHECK_EVERY_MS = 30000;
const ANSWER_WITHIN_MS = 10000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

const project = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-load-project-'));
const app = await launchApp({ env: { SHELL: '/bin/bash' }, dialogAnswers: [project] });
try {
  const handles = { main: await app.driver.getWindowHandle() };
  await openProject(app, path.basename(project));
  // A new window offers the projects the settings list when it opens.
  await waitFor(async () => JSON.parse((await app.invoke('load_app_settings')).value)?.projects?.length > 0, 'the project in the settings');
  for (let n = 2; n <= WINDOWS; n++) {
    const label = `window-${n}`;
    await app.driver.switchTo().window(handles.main);
    await app.run(`await bw.invoke('open_new_window', {})`);
    handles[label] = await app.switchToLabel(label);
    await app.waitForPage();
    // A new window offers the known projects; it takes the one the first window opened.
    await waitFor(() => app.run(`return !!document.querySelector('[data-testid="picker-row"]')`), `the project list of ${label}`);
    await clickOn(app, '[data-testid="picker-row"]');
  }
  const labels = Object.keys(handles);
  const use = (label) => app.driver.switchTo().window(handles[label]);

  // Terminals, spread over the windows, each printing without end.
  for (let i = 0; i < TERMINALS; i++) {
    await use(labels[i % labels.length]);
    await waitFor(() => app.run(`return !!document.querySelector('.terminal-workspace')`), 'the terminal workspace');
    const tab = await newTab(app);
    await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: 'while :; do seq 1 2000; done\\r' });`, tab);
  }

  // VIEW=tasks shows the Tasks view in every window while the terminals print, which tells the cost of
  // drawing busy terminals from the cost of parsing their output.
  if (process.env.VIEW === 'tasks') {
    for (const label of labels) {
      await use(label);
      await clickOn(app, '[data-testid="nav-tasks"]');
    }
  }

  // Each page measures its own no-op round trips until told to stop.
  for (const label of labels) {
    await use(label);
    await app.run(`
      window.__load = { trips: [], waits: [], stop: false };
      const channel = new MessageChannel();
      (async () => {
        while (!window.__load.stop) {
          // How long a task posted now waits for the page's thread: the page's own share of a round trip.
          const t1 = performance.now();
          await new Promise((r) => { channel.port1.onmessage = r; channel.port2.postMessage(null); });
          window.__load.waits.push(performance.now() - t1);
          const t0 = performance.now();
          await bw.invoke('list_windows', {});
          window.__load.trips.push(performance.now() - t0);
          await new Promise((r) => setTimeout(r, 100));
        }
      })();`);
  }

  const checks = Object.fromEntries(labels.map((label) => [label, { asked: 0, answered: 0, slowest: 0 }]));
  const started = performance.now();
  const cpu0 = cpuMs(processTree(app.appPid()));
  while (performance.now() - started < MINUTES * 60000) {
    await sleep(Math.min(CHECK_EVERY_MS, MINUTES * 60000 - (performance.now() - started)));
    for (const label of labels) {
      const t0 = performance.now();
      const answered = await Promise.race([
        use(label).then(() => app.run('return 1').then(() => true)),
        sleep(ANSWER_WITHIN_MS).then(() => false),
      ]);
      const check = checks[label];
      check.asked++;
      if (answered) check.answered++;
      check.slowest = Math.max(check.slowest, performance.now() - t0);
    }
  }
  const pss = pssOf(app.appPid());
  const cpu1 = cpuMs(processTree(app.appPid()));
  const busy = Object.fromEntries(Object.keys(cpu1).map((k) => [k, (cpu1[k] - cpu0[k]) / (performance.now() - started)]));

  const trips = {};
  const waits = {};
  for (const label of labels) {
    await use(label);
    ({ trips: trips[label], waits: waits[label] } = await app.run(`window.__load.stop = true; return window.__load;`));
  }
  const all = Object.values(trips).flat();
  const line = (name, xs) =>
    `${name.padEnd(9)} ${String(xs.length).padStart(6)} calls: median ${percentile(xs, 0.5).toFixed(1)} ms, ` +
    `p99 ${percentile(xs, 0.99).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms`;
  console.log(
    JSON.stringify({
      checks,
      pss,
      busy,
      summary: Object.fromEntries(Object.entries(trips).map(([k, xs]) => [k, { n: xs.length, p99: percentile(xs, 0.99) }])),
    }),
  );
  console.log(`${TERMINALS} terminals printing, ${labels.length} windows, ${MINUTES} min; no-op command (list_windows) round trips:`);
  for (const label of labels) console.log('  ' + line(label, trips[label]));
  console.log('  ' + line('all', all));
  console.log(
    '  CPU time per second of the run: ' +
      Object.entries(busy)
        .map(([k, v]) => `${k} ${(v * 100).toFixed(0)} %`)
        .join(', '),
  );
  console.log('  ' + line('page wait', Object.values(waits).flat()).replace('calls', 'tasks') + ' (a task posted in the page, no host)');
  console.log(
    `p99 ${percentile(all, 0.99).toFixed(1)} ms against the target of 50 ms; every window answered every check within ` +
      `${ANSWER_WITHIN_MS / 1000} s: ${labels.every((l) => checks[l].answered === checks[l].asked) ? 'yes' : 'NO'} ` +
      `(${labels.map((l) => `${l} ${checks[l].answered}/${checks[l].asked}, slowest ${checks[l].slowest.toFixed(0)} ms`).join('; ')}); ` +
      `PSS of all processes ${mib(pss.total).toFixed(0)} MiB`,
  );
} finally {
  await app.close();
  fs.rmSync(project, { recursive: true, force: true });
}
