// The terminal workspace in the real app, measured against its own design limits in the same run:
//  1. throughput of one busy pane (a program printing 5 MB) against the emulator alone in the same
//     page — the same @xterm/xterm with the pane's options, fed the same bytes in 64 KiB writes, each
//     after the previous write's callback — and against the same emulator paced by the 16 ms poll
//     (each write 16 ms after the previous callback); also against the ceiling of the poll design
//     computed from the timer's real delay and a full read's round trip; ROUNDS (default 3) rounds of
//     pane, emulator alone and paced emulator alternate, and the median ratio is the result; the CPU
//     time the web process spends on the same bytes (pane against emulator alone) and the frames the
//     page draws meanwhile show where the time goes, whatever else the machine is doing;
//  2. keystroke-to-echo delay against the poll interval (timer delay + empty read) of this run;
//  3. memory: proportional set size of every process of the app with one window and four busy
//     terminals, against the same window with no terminal.
// Run under a display: xvfb-run -a node bench/terminal-ui/terminal-ui-bench.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, waitFor } from '../../e2e/lib/app.mjs';
import { newTab, openProject, tabIds } from '../../e2e/tests/terminal-helpers.mjs';
import { processTree, pssKiB } from '../../e2e/lib/processes.mjs';
import { cpuMs } from '../soak/processes.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const xtermModules = path.join(here, '../../ui/node_modules/@xterm');

// 50 MB takes minutes where one read of the pseudo-terminal returns only a few KiB; BYTES overrides.
const TOTAL_BYTES = Number(process.env.BYTES ?? 5_000_000);
const KEYSTROKES = Number(process.env.KEYSTROKES ?? 200);
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const LINE = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-+=*/%#@~';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

const cpuDelta = (a, b) => Object.fromEntries(Object.keys(b).map((k) => [k, b[k] - a[k]]));

const project = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-bench-project-'));
const app = await launchApp({ env: { SHELL: '/bin/bash' }, dialogAnswers: [project] });
try {
  await openProject(app, path.basename(project));
  await waitFor(() => app.run(`return !!document.querySelector('.terminal-workspace')`), 'the terminal workspace');

  // Frames the page draws while a phase runs (each frame is a rendering update of the whole page).
  await app.run(`window.__countFrames = () => {
    let frames = 0, on = true;
    const tick = () => { if (on) { frames++; requestAnimationFrame(tick); } };
    requestAnimationFrame(tick);
    return { stop: () => { on = false; return frames; } };
  };`);

  // Memory before any terminal: the reference for the busy case.
  await new Promise((r) => setTimeout(r, 2000));
  const idlePss = pssKiB(processTree(app.appPid()));

  // --- 1. References: the timer's real delay, and read round trips with an empty reply and with the
  // pseudo-terminal full (which also shows how much one read can take from it).
  const reference = await app.run(`
    const timer = [];
    for (let i = 0; i < 60; i++) {
      const t0 = performance.now();
      await new Promise((r) => setTimeout(r, 16));
      timer.push(performance.now() - t0);
    }
    await bw.invoke('spawn_shell', { id: 'bench_reference', cwd: null });
    const empty = [];
    for (let i = 0; i < 200; i++) {
      const t0 = performance.now();
      await bw.invoke('read_from_pty', { id: 'bench_reference' });
      empty.push(performance.now() - t0);
    }
    await bw.invoke('write_to_pty', { id: 'bench_reference', data: 'stty -echo; cat /dev/zero | tr "\\\\0" x\\r' });
    await new Promise((r) => setTimeout(r, 500));
    const full = [];
    let largest = 0;
    for (let i = 0; i < 200; i++) {
      // Long enough for the writer to fill the pseudo-terminal again.
      await new Promise((r) => setTimeout(r, 20));
      const t0 = performance.now();
      const text = await bw.invoke('read_from_pty', { id: 'bench_reference' });
      full.push(performance.now() - t0);
      largest = Math.max(largest, text.length);
    }
    await bw.invoke('kill_shell', { id: 'bench_reference' });
    // The page's clock ticks in whole milliseconds, so means over many samples stand in for medians.
    const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
    return { timer: mean(timer), emptyRead: mean(empty), fullRead: mean(full), largestRead: largest };`);
  const cycle = reference.timer + reference.fullRead;
  const designCeiling = 65536 / cycle;
  const chunkCeiling = reference.largestRead / cycle;
  const pollInterval = reference.timer + reference.emptyRead;

  // --- 2. Throughput of one busy pane, timed in the page until the line after the output shows,
  // and the emulator alone in the same page and in the pane's place: the same bytes the pane
  // received, in 64 KiB writes, each after the previous write's callback; then paced by the 16 ms
  // poll. ROUNDS alternations, so that a burst of load on a shared machine shows as one odd round.
  const id = await newTab(app);
  const lines = Math.floor(TOTAL_BYTES / (LINE.length + 1));
  // The terminal turns every line feed into carriage return + line feed.
  const deliveredBytes = TOTAL_BYTES + lines;
  for (const file of ['xterm/lib/xterm.js', 'addon-unicode11/lib/addon-unicode11.js']) {
    // WebDriver scripts run outside the page's Content-Security-Policy; the bundles define globals.
    await app.driver.executeScript(fs.readFileSync(path.join(xtermModules, file), 'utf8'));
  }
  await app.run(
    `const [id, line, total, lines] = arguments;
     const pane = document.querySelector('.terminal-pane[data-terminal-id="' + id + '"]');
     const text = (line + '\\r\\n').repeat(lines) + 'x'.repeat(total - lines * (line.length + 1));
     window.__feed = async (pause) => {
       const rect = pane.getBoundingClientRect();
       const style = getComputedStyle(pane.querySelector('.xterm-rows'));
       const host = document.createElement('div');
       Object.assign(host.style, { position: 'fixed', left: rect.left + 'px', top: rect.top + 'px',
         width: rect.width + 'px', height: rect.height + 'px', zIndex: 1000, background: 'white' });
       document.body.appendChild(host);
       const term = new Terminal({ cursorBlink: true, fontSize: parseFloat(style.fontSize), fontFamily: style.fontFamily,
         scrollback: 5000, allowProposedApi: true });
       term.loadAddon(new Unicode11Addon.Unicode11Addon());
       term.unicode.activeVersion = '11';
       term.open(host);
       const frames = window.__countFrames();
       const t0 = performance.now();
       for (let at = 0; at < text.length; at += 65536) {
         await new Promise((resolve) => term.write(text.slice(at, at + 65536), resolve));
         if (pause) await new Promise((r) => setTimeout(r, pause));
       }
       await new Promise((r) => requestAnimationFrame(r));
       const elapsed = performance.now() - t0;
       term.dispose();
       host.remove();
       return { elapsed, frames: frames.stop() };
     };`,
    id,
    LINE,
    deliveredBytes,
    lines,
  );
  const paneRun = async () => {
    await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: 'clear\\r' });`, id);
    await new Promise((r) => setTimeout(r, 500));
    const cpu0 = cpuMs(processTree(app.appPid()));
    await app.run(
      `const [id, command] = arguments;
       const rows = document.querySelector('.terminal-pane[data-terminal-id="' + id + '"] .xterm-rows');
       window.__benchEnd = null;
       // Looked for every few milliseconds: an observer of the rows' subtree would make the engine
       // record every row the emulator redraws, a cost the emulator alone does not pay.
       const poll = setInterval(() => {
         if (rows.textContent.includes('bench-finished-42')) { clearInterval(poll); window.__benchEnd = performance.now(); }
       }, 4);
       window.__paneFrames = window.__countFrames();
       window.__benchStart = performance.now();
       await bw.invoke('write_to_pty', { id, data: command + '\\r' });`,
      id,
      `stty -echo; yes '${LINE}' | head -c ${TOTAL_BYTES}; echo; echo bench-finished-$((40+2)); stty echo`,
    );
    const elapsed = await waitFor(
      () => app.run(`return window.__benchEnd && window.__benchEnd - window.__benchStart`),
      'the end of the output',
      Math.max(120000, (TOTAL_BYTES / chunkCeiling) * 5),
      100,
    );
    const cpu = cpuDelta(cpu0, cpuMs(processTree(app.appPid())));
    return { elapsed, cpu, frames: await app.run('return window.__paneFrames.stop()') };
  };
  const aloneRun = async (pause) => {
    const cpu0 = cpuMs(processTree(app.appPid()));
    const { elapsed, frames } = await app.run('return await window.__feed(arguments[0])', pause);
    return { elapsed, cpu: cpuDelta(cpu0, cpuMs(processTree(app.appPid()))), frames };
  };
  const rounds = [];
  for (let round = 0; round < ROUNDS; round++) {
    rounds.push({ pane: await paneRun(), alone: await aloneRun(0), paced: await aloneRun(16) });
  }
  const rate = (run) => deliveredBytes / run.elapsed;
  const roundRatios = rounds.map((r) => ({
    alone: rate(r.pane) / rate(r.alone),
    paced: rate(r.pane) / rate(r.paced),
    cpu: r.pane.cpu.web / r.alone.cpu.web,
  }));
  const middle = rounds[rounds.indexOf([...rounds].sort((a, b) => a.pane.elapsed - b.pane.elapsed)[Math.floor(ROUNDS / 2)])];
  const elapsedMs = middle.pane.elapsed;
  const achieved = rate(middle.pane);
  const readsPerCycle = deliveredBytes / reference.largestRead;

  // --- 3. Keystroke to echo, with \`cat\` echoing through the terminal driver. After each keystroke the
  // poll interval is measured again (a 16 ms timer and an empty read of an idle terminal), so that the
  // echo's tail is compared with the poll interval's tail under the same load.
  await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: 'clear; cat\\r' });`, id);
  await new Promise((r) => setTimeout(r, 800));
  await app.run(
    `const [id, count] = arguments;
     const pane = document.querySelector('.terminal-pane[data-terminal-id="' + id + '"]');
     const rows = pane.querySelector('.xterm-rows');
     const input = pane.querySelector('.xterm-helper-textarea');
     input.focus();
     window.__keyDelays = null;
     (async () => {
       await bw.invoke('spawn_shell', { id: 'bench_echo_reference', cwd: null });
       const delays = [];
       const intervals = [];
       for (let i = 0; i < count; i++) {
         const key = String.fromCharCode(97 + (i % 26));
         const before = rows.textContent.split(key).length;
         // A random pause, so that keystrokes fall on every phase of the poll loop.
         await new Promise((r) => setTimeout(r, 20 + Math.random() * 40));
         const seen = new Promise((resolve) => {
           const observer = new MutationObserver(() => {
             if (rows.textContent.split(key).length > before) { observer.disconnect(); resolve(performance.now()); }
           });
           observer.observe(rows, { childList: true, subtree: true, characterData: true });
         });
         const t0 = performance.now();
         input.dispatchEvent(new InputEvent('input', { data: key, inputType: 'insertText', bubbles: true }));
         delays.push((await seen) - t0);
         if (i % 60 === 59) await bw.invoke('write_to_pty', { id, data: '\\r' });
         const r0 = performance.now();
         await new Promise((r) => setTimeout(r, 16));
         await bw.invoke('read_from_pty', { id: 'bench_echo_reference' });
         intervals.push(performance.now() - r0);
       }
       await bw.invoke('write_to_pty', { id, data: '\\x03' });
       await bw.invoke('kill_shell', { id: 'bench_echo_reference' });
       window.__keyDelays = { delays, intervals };
     })();`,
    id,
    KEYSTROKES,
  );
  const { delays, intervals } = await waitFor(() => app.run(`return window.__keyDelays`), 'the keystrokes', 120000, 250);

  // --- 4. Memory with four busy terminals.
  const busy = [id];
  while (busy.length < 4) busy.push(await newTab(app));
  for (const tab of busy) {
    await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: 'while :; do seq 1 2000; done\\r' });`, tab);
  }
  await new Promise((r) => setTimeout(r, 5000));
  const busyPss = pssKiB(processTree(app.appPid()));
  for (const tab of busy) await app.run(`await bw.invoke('write_to_pty', { id: arguments[0], data: '\\x03' });`, tab);
  if ((await tabIds(app)).length !== 4) throw new Error('expected four tabs');

  const echo = { median: median(delays), p90: percentile(delays, 0.9), max: Math.max(...delays) };
  const interval = { median: median(intervals), p90: percentile(intervals, 0.9), max: Math.max(...intervals) };
  const ratio = (x) => x.toFixed(2);
  console.log(JSON.stringify({ reference, rounds, deliveredBytes, echo, interval, idlePss, busyPss }));
  for (const [i, r] of rounds.entries()) {
    console.log(
      `round ${i + 1}: pane ${(rate(r.pane) / 1000).toFixed(3)} MB/s, emulator alone ${(rate(r.alone) / 1000).toFixed(3)} MB/s ` +
        `(ratio ${ratio(roundRatios[i].alone)}), paced by 16 ms ${(rate(r.paced) / 1000).toFixed(3)} MB/s (ratio ${ratio(roundRatios[i].paced)}); ` +
        `CPU of the web process ${r.pane.cpu.web} ms against ${r.alone.cpu.web} ms (ratio ${ratio(roundRatios[i].cpu)}), ` +
        `of its main thread ${r.pane.cpu['web main thread']} ms against ${r.alone.cpu['web main thread']} ms, of the host ` +
        `${r.pane.cpu.host} ms; frames drawn ${r.pane.frames} against ${r.alone.frames}`,
    );
  }
  const medianOf = (key) => median(roundRatios.map((r) => r[key]));
  console.log(
    `pane against the emulator alone: median ratio ${ratio(medianOf('alone'))} over ${ROUNDS} rounds; against the emulator ` +
      `paced by the 16 ms poll: median ratio ${ratio(medianOf('paced'))}; web process CPU time for the same bytes: median ratio ${ratio(medianOf('cpu'))}`,
  );
  console.log(
    `references: setTimeout(16) fires after ${reference.timer.toFixed(1)} ms; read_from_pty takes ${reference.emptyRead.toFixed(2)} ms ` +
      `empty and ${reference.fullRead.toFixed(2)} ms with the pseudo-terminal full, when one read returns at most ${reference.largestRead} bytes`,
  );
  console.log(
    `throughput: ${(achieved / 1000).toFixed(3)} MB/s (${(deliveredBytes / 1e6).toFixed(1)} MB in ${(elapsedMs / 1000).toFixed(1)} s); ` +
      `design ceiling (65,536 B per read) ${(designCeiling / 1000).toFixed(3)} MB/s, ratio ${ratio(achieved / designCeiling)}; ` +
      `ceiling with ${reference.largestRead} B per read ${(chunkCeiling / 1000).toFixed(3)} MB/s, ratio ${ratio(achieved / chunkCeiling)} ` +
      `(one read every ${(elapsedMs / readsPerCycle).toFixed(1)} ms against ${cycle.toFixed(1)} ms)`,
  );
  console.log(
    `keystroke to echo: median ${echo.median.toFixed(1)} ms, p90 ${echo.p90.toFixed(1)} ms, max ${echo.max.toFixed(1)} ms; ` +
      `poll interval ${pollInterval.toFixed(1)} ms; ratio ${ratio(echo.median / pollInterval)} (median), ${ratio(echo.p90 / pollInterval)} (p90); ` +
      `the poll interval measured between the keystrokes: median ${interval.median.toFixed(1)} ms, p90 ${interval.p90.toFixed(1)} ms, ` +
      `max ${interval.max.toFixed(1)} ms; echo against it ${ratio(echo.median / interval.median)} (median), ${ratio(echo.p90 / interval.p90)} (p90)`,
  );
  console.log(
    `memory (PSS of all processes): ${(idlePss / 1024).toFixed(0)} MiB with one window and no terminal, ` +
      `${(busyPss / 1024).toFixed(0)} MiB with 4 busy terminals; ratio ${ratio(busyPss / idlePss)}`,
  );
} finally {
  await app.close();
  fs.rmSync(project, { recursive: true, force: true });
}
