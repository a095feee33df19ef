// Memory over time with busy terminals: one window with TERMINALS (default 4) terminals printing
// continuously for MINUTES (default 30), the proportional set size of all the app's processes every
// INTERVAL_S seconds (default 10), and whether the window answers a script every minute. Collected
// garbage makes the web process swing by hundreds of MiB from one sample to the next, so one slope
// over all samples mixes growth with swing: the run is also cut into WINDOW_MIN-minute windows
// (default 5), each reported by its minimum, median and maximum, and the slopes of the windows'
// minima and maxima tell whether the floor and the ceiling rise (growth must level off). References
// measured in the same run: a bare WebKitGTK window showing an empty page (bench_bare_webview), and
// the app's own window before any terminal. Then the emulator alone for REF_MINUTES (default 5): a
// fresh app window with no project, into which the same @xterm/xterm (the panes' options, one shown
// and the others hidden as the workspace hides tabs) is loaded and TERMINALS emulators are fed the
// same output as fast as they take it; what it adds per terminal is the emulator's and the engine's
// own cost, against which the app's per-terminal cost over the same minutes is set. Both phases also
// report their output rate and the web process's CPU seconds per MB of output. After the app's
// phase, its output is stopped and its memory followed for QUIET_S seconds (default 60).
// Run under a display: xvfb-run -a node bench/soak/soak-bench.mjs (MINUTES=10 WINDOW_MIN=2 for a short run)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, waitFor } from '../../e2e/lib/app.mjs';
import { newTab, openProject } from '../../e2e/tests/terminal-helpers.mjs';
import { launchBareWebView } from '../startup/launch.mjs';
import { cpuMs, mib, pssOf, slope, webMappingsOf, windows } from './processes.mjs';
import { processTree } from '../../e2e/lib/processes.mjs';

const MINUTES = Number(process.env.MINUTES ?? 30);
const INTERVAL_S = Number(process.env.INTERVAL_S ?? 10);
const WINDOW_MIN = Number(process.env.WINDOW_MIN ?? 5);
const CHECK_EVERY_S = 60;
const TERMINALS = Number(process.env.TERMINALS ?? 4);
const REF_MINUTES = Number(process.env.REF_MINUTES ?? Math.min(5, MINUTES));
// How long the memory is followed after the output stops.
const QUIET_S = Number(process.env.QUIET_S ?? 60);
// One round of the shells' loop: what `seq 1 2000` prints, as the terminal receives it.
const SEQ_BYTES = Array.from({ length: 2000 }, (_, i) => `${i + 1}\r\n`).join('').length;
const xtermModules = path.join(path.dirname(new URL(import.meta.url).pathname), '../../ui/node_modules/@xterm');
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
let appPhase;
try {
  await openProject(app, path.basename(project));
  await waitFor(() => app.run(`return !!document.querySelector('.terminal-workspace')`), 'the terminal workspace');
  await sleep(SETTLE_MS);
  const idle = pssOf(app.appPid());
  const idleMappings = webMappingsOf(app.appPid());

  const tabs = [];
  while (tabs.length < TERMINALS) tabs.push(await newTab(app));
  for (const tab of tabs) {
    // Each shell counts its rounds in a file, which gives the output rate.
    const count = path.join(project, `.rounds-${tab}`);
    await app.run(
      `await bw.invoke('write_to_pty', { id: arguments[0], data: arguments[1] });`,
      tab,
      `i=0; while :; do seq 1 2000; i=$((i+1)); echo $i > '${count}'; done\r`,
    );
  }

  const samples = [];
  const started = performance.now();
  const cpuAtStart = cpuMs(processTree(app.appPid())).web;
  console.log(`minute   total    host     web network  shells  (MiB)  window answers`);
  const checkEvery = Math.max(1, Math.round(CHECK_EVERY_S / INTERVAL_S));
  for (let i = 0; i <= Math.round((MINUTES * 60) / INTERVAL_S); i++) {
    const due = started + i * INTERVAL_S * 1000;
    await sleep(Math.max(0, due - performance.now()));
    const pss = pssOf(app.appPid());
    const minute = (performance.now() - started) / 60000;
    const check = i % checkEvery === 0 ? await answers(app) : null;
    samples.push({ minute, pss, check });
    if (check) {
      console.log(
        `${minute.toFixed(1).padStart(6)} ${fmt(pss.total)}   ${fmt(pss.host)}   ${fmt(pss.web)}   ${fmt(pss.network)}   ${fmt(pss.shells)}` +
          `         ${check.answered ? `yes, ${check.ms.toFixed(0)} ms` : 'NO'}`,
      );
    }
  }
  // A shell that has not finished a round yet, or is writing its count right now, counts none.
  const roundsOf = (tab) => {
    try {
      return Number(fs.readFileSync(path.join(project, `.rounds-${tab}`), 'utf8')) || 0;
    } catch {
      return 0;
    }
  };
  const rounds = tabs.reduce((sum, tab) => sum + roundsOf(tab), 0);
  const elapsed = (performance.now() - started) / 1000;
  const appRate = (rounds * SEQ_BYTES) / elapsed;
  const webCpu = (cpuMs(processTree(app.appPid())).web - cpuAtStart) / 1000;
  const cpuPerMB = webCpu / ((rounds * SEQ_BYTES) / 1e6);
  const busyMappings = webMappingsOf(app.appPid());
  for (const tab of tabs) await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: '\\x03' });`, tab);
  // What stays once the output has stopped: the scrollbacks and what the engine keeps, without the
  // garbage of the output in flight.
  await sleep(QUIET_S * 1000);
  const settled = pssOf(app.appPid());
  const settledMappings = webMappingsOf(app.appPid());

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
  const checks = samples.filter((s) => s.check);
  console.log(JSON.stringify({ bare, idle, samples }));

  // Growth against swing: each window's spread, and how its floor and ceiling move.
  const byWindow = windows(samples, WINDOW_MIN, (s) => s.pss.total);
  const webByWindow = windows(samples, WINDOW_MIN, (s) => s.pss.web);
  console.log(`window (min)     total MiB: min median  max     web MiB: min median  max`);
  byWindow.forEach((w, i) => {
    const web = webByWindow[i];
    console.log(
      `${`${w.from}-${w.to}`.padStart(12)}        ${fmt(w.min)} ${fmt(w.median)} ${fmt(w.max)}             ${fmt(web.min)} ${fmt(web.median)} ${fmt(web.max)}`,
    );
  });
  const windowSlope = (key) =>
    slope(
      byWindow.map((w) => (w.from + w.to) / 2),
      byWindow.map((w) => mib(w[key])),
    );
  console.log(
    `reference: a bare WebKitGTK window ${mib(bare.pssKiB).toFixed(0)} MiB (${bare.processes} processes); ` +
      `the app with one window and no terminal ${mib(idle.total).toFixed(0)} MiB, ratio ${(idle.total / bare.pssKiB).toFixed(2)}`,
  );
  console.log(
    `${TERMINALS} busy terminals: ${mib(first).toFixed(0)} MiB at the start, ${mib(last).toFixed(0)} MiB after ${MINUTES} min; ` +
      `per busy terminal +${mib((first - idle.total) / TERMINALS).toFixed(1)} MiB at the start, +${mib((last - idle.total) / TERMINALS).toFixed(1)} MiB at the end; ` +
      `medians of the first and last windows +${mib((byWindow[0].median - idle.total) / TERMINALS).toFixed(1)} and +${mib((byWindow.at(-1).median - idle.total) / TERMINALS).toFixed(1)} MiB per terminal`,
  );
  console.log(
    `slope: ${whole.toFixed(2)} MiB/min over the run, ${late.toFixed(2)} MiB/min over its second half; ` +
      `of the ${WINDOW_MIN}-minute windows' minima ${windowSlope('min').toFixed(2)}, medians ${windowSlope('median').toFixed(2)}, maxima ${windowSlope('max').toFixed(2)} MiB/min; ` +
      `every check answered: ${checks.every((s) => s.check.answered) ? 'yes' : 'NO'}`,
  );
  console.log(
    `output: ${(appRate / 1e6).toFixed(2)} MB/s from the ${TERMINALS} terminals; the web process used ` +
      `${cpuPerMB.toFixed(3)} CPU seconds per MB (${(webCpu / elapsed).toFixed(2)} cores)`,
  );
  console.log(
    `${QUIET_S} s after the output stopped: ${mib(settled.total).toFixed(0)} MiB (web ${mib(settled.web).toFixed(0)}), ` +
      `+${mib((settled.total - idle.total) / TERMINALS).toFixed(1)} MiB per terminal over the window with no terminal`,
  );
  const byKind = (m) =>
    Object.entries(m)
      .sort((a, b) => b[1] - a[1])
      .map(([kind, kib]) => `${kind} ${mib(kib).toFixed(0)}`)
      .join(', ');
  console.log(
    `the web process by kind of mapping (MiB): before any terminal ${byKind(idleMappings)}; at the end of the output ${byKind(busyMappings)}; ${QUIET_S} s later ${byKind(settledMappings)}`,
  );
  appPhase = { idle, samples, rate: appRate, cpuPerMB };
} finally {
  await app.close();
  fs.rmSync(project, { recursive: true, force: true });
}

// The emulator alone, in a fresh window of the app showing no project.
if (REF_MINUTES > 0) {
  const reference = await launchApp();
  try {
    await sleep(SETTLE_MS);
    const idle = pssOf(reference.appPid());
    for (const file of ['xterm/lib/xterm.js', 'addon-unicode11/lib/addon-unicode11.js']) {
      // WebDriver scripts run outside the page's Content-Security-Policy; the bundles define globals.
      await reference.driver.executeScript(fs.readFileSync(path.join(xtermModules, file), 'utf8'));
    }
    await reference.run(
      `const [count] = arguments;
       const round = Array.from({ length: 2000 }, (_, i) => (i + 1) + '\\r\\n').join('');
       window.__fed = 0;
       window.__feeding = true;
       for (let k = 0; k < count; k++) {
         const host = document.createElement('div');
         Object.assign(host.style, { position: 'fixed', left: '40px', top: '60px', width: '900px', height: '560px', zIndex: 1000,
           background: 'white', display: k === 0 ? 'block' : 'none' });
         document.body.appendChild(host);
         const term = new Terminal({ cursorBlink: true, fontSize: 13, scrollback: 5000, allowProposedApi: true });
         term.loadAddon(new Unicode11Addon.Unicode11Addon());
         term.unicode.activeVersion = '11';
         term.open(host);
         // Each emulator takes the next round as soon as it has parsed the last, and gives the page
         // its turn in between, as the panes do.
         const feed = () => {
           if (!window.__feeding) return;
           term.write(round + '$ ', () => { window.__fed += round.length + 2; setTimeout(feed, 0); });
         };
         feed();
       }`,
      TERMINALS,
    );
    const samples = [];
    const started = performance.now();
    const cpuAtStart = cpuMs(processTree(reference.appPid())).web;
    for (let i = 0; i <= Math.round((REF_MINUTES * 60) / INTERVAL_S); i++) {
      await sleep(Math.max(0, started + i * INTERVAL_S * 1000 - performance.now()));
      samples.push({ minute: (performance.now() - started) / 60000, pss: pssOf(reference.appPid()) });
    }
    const fed = await reference.run('window.__feeding = false; return window.__fed;');
    const rate = fed / ((performance.now() - started) / 1000);
    const cpuPerMB = (cpuMs(processTree(reference.appPid())).web - cpuAtStart) / 1000 / (fed / 1e6);
    // Both over the same minutes from the start (after a first minute of filling the scrollback,
    // half the run in a short one), each against its own window with no terminal.
    const from = Math.min(1, REF_MINUTES / 2);
    const perTerminal = (phase, base) => {
      const within = phase
        .filter((s) => s.minute >= from && s.minute <= REF_MINUTES)
        .map((s) => s.pss.total)
        .sort((a, b) => a - b);
      return mib((within[Math.floor(within.length / 2)] - base.total) / TERMINALS);
    };
    const alone = perTerminal(samples, idle);
    console.log(JSON.stringify({ reference: { idle, samples, rate } }));
    if (appPhase) {
      const app = perTerminal(appPhase.samples, appPhase.idle);
      console.log(
        `the emulator alone, ${TERMINALS} fed for ${REF_MINUTES} min at ${(rate / 1e6).toFixed(2)} MB/s (the app's terminals: ${(appPhase.rate / 1e6).toFixed(2)} MB/s): ` +
          `+${alone.toFixed(1)} MiB per terminal over its window with no terminal (median of minutes ${from}-${REF_MINUTES}); ` +
          `the app over the same minutes +${app.toFixed(1)} MiB, ratio ${(app / alone).toFixed(2)}`,
      );
      console.log(
        `web process CPU per MB of output: the emulator alone ${cpuPerMB.toFixed(3)} s, the app ${appPhase.cpuPerMB.toFixed(3)} s, ` +
          `ratio ${(appPhase.cpuPerMB / cpuPerMB).toFixed(2)}`,
      );
    }
  } finally {
    await reference.close();
  }
}
