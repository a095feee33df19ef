// Memory over time with busy terminals: one window with TERMINALS (default 4) terminals printing
// continuously for MINUTES (default 30), the proportional set size of all the app's processes every
// INTERVAL_S seconds (default 60), and the slope of it, over the whole run and over its second half
// (growth must level off). References measured in the same run: a bare WebKitGTK window showing an
// empty page (bench_bare_webview), and the app's own window before any terminal.
// Run under a display: xvfb-run -a node bench/soak/soak-bench.mjs (MINUTES=3 INTERVAL_S=20 for a short run)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, waitFor } from '../../e2e/lib/app.mjs';
import { newTab, openProject } from '../../e2e/tests/terminal-helpers.mjs';
import { launchBareWebView } from '../startup/launch.mjs';
import { mib, pssOf, slope } from './processes.mjs';

const MINUTES = Number(process.env.MINUTES ?? 30);
const INTERVAL_S = Number(process.env.INTERVAL_S ?? 60);
const TERMINALS = Number(process.env.TERMINALS ?? 4);
const SETTLE_MS = 3000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const fmt = (kib) => mib(kib).toFixed(0).padStart(5);

/** Whether the window answers a script within `ms`, and how long it took. */
async function answers(app, ms = 10000) {
  const t0 = performance.now();
  const answered = await Promise.race([app.run('return 1').then(() => true), sleep(ms).then(() => false)]);
  return { answered, ms: performance.now() - t0 };
}

const bare = await launchBareWebView({ pssAfterMs: SETTLE_MS });
const project = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-soak-project-'));
const app = await launchApp({ env: { SHELL: '/bin/bash' }, dialogAnswers: [project] });
try {
  await openProject(app, path.basename(project));
  await waitFor(() => app.run(`return !!document.querySelector('.terminal-workspace')`), 'the terminal workspace');
  await sleep(SETTLE_MS);
  const idle = pssOf(app.appPid());

  const tabs = [];
  while (tabs.length < TERMINALS) tabs.push(await newTab(app));
  for (const tab of tabs) {
    await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: 'while :; do seq 1 2000; done\\r' });`, tab);
  }

  const samples = [];
  const started = performance.now();
  console.log(`minute   total    host     web network  shells  (MiB)  window answers`);
  for (let i = 0; i <= Math.round((MINUTES * 60) / INTERVAL_S); i++) {
    const due = started + i * INTERVAL_S * 1000;
    await sleep(Math.max(0, due - performance.now()));
    const pss = pssOf(app.appPid());
    const check = await answers(app);
    const minute = (performance.now() - started) / 60000;
    samples.push({ minute, pss, check });
    console.log(
      `${minute.toFixed(1).padStart(6)} ${fmt(pss.total)}   ${fmt(pss.host)}   ${fmt(pss.web)}   ${fmt(pss.network)}   ${fmt(pss.shells)}` +
        `         ${check.answered ? `yes, ${check.ms.toFixed(0)} ms` : 'NO'}`,
    );
  }
  for (const tab of tabs) await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: '\\x03' });`, tab);

  const minutes = samples.map((s) => s.minute);
  const totals = samples.map((s) => mib(s.pss.total));
  const half = samples.filter((s) => s.minute >= MINUTES / 2);
  const whole = slope(minutes, totals);
  const late = slope(
    half.map((s) => s.minute),
    half.map((s) => mib(s.pss.total)),
  );
  const first = samples[0].pss.total;
  const last = samples[samples.length - 1].pss.total;
  console.log(JSON.stringify({ bare, idle, samples }));
  console.log(
    `reference: a bare WebKitGTK window ${mib(bare.pssKiB).toFixed(0)} MiB (${bare.processes} processes); ` +
      `the app with one window and no terminal ${mib(idle.total).toFixed(0)} MiB, ratio ${(idle.total / bare.pssKiB).toFixed(2)}`,
  );
  console.log(
    `${TERMINALS} busy terminals: ${mib(first).toFixed(0)} MiB at the start, ${mib(last).toFixed(0)} MiB after ${MINUTES} min; ` +
      `per busy terminal +${mib((first - idle.total) / TERMINALS).toFixed(1)} MiB at the start, +${mib((last - idle.total) / TERMINALS).toFixed(1)} MiB at the end`,
  );
  console.log(
    `slope: ${whole.toFixed(2)} MiB/min over the run, ${late.toFixed(2)} MiB/min over its second half; ` +
      `every check answered: ${samples.every((s) => s.check.answered) ? 'yes' : 'NO'}`,
  );
} finally {
  await app.close();
  fs.rmSync(project, { recursive: true, force: true });
}
