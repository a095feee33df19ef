// Memory per window: the PSS of all the app's processes with one window and with four (each page
// booted, no project open), against a bare WebKitGTK window showing an empty page (bench_bare_webview)
// measured in the same run, before and after each app launch. ROUNDS launches (2 by default); the
// figures are medians, also by process (host, web, network) with the anonymous part of each. The app runs under automation, as the end-to-end tests drive it.
// Build first (scripts/build.sh), then run under a display: xvfb-run -a node bench/windows/windows-bench.mjs
import fs from 'node:fs';
import os from 'node:os';
import { launchApp } from '../../e2e/lib/app.mjs';
import { processNames, processTree, pssKiB } from '../../e2e/lib/processes.mjs';
import { launchBareWebView } from '../startup/launch.mjs';

const rounds = Number(process.env.ROUNDS ?? 2);
const windows = Number(process.env.WINDOWS ?? 4);
// Time for a page to finish what it does after its first render before its memory is read.
const settleMs = Number(process.env.SETTLE_MS ?? 3000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mib = (kib) => kib / 1024;

// PSS and its anonymous part (heap, JavaScript, the compositor's buffers) by kind of process.
function byProcess(tree, names) {
  const out = {};
  tree.forEach((pid, i) => {
    const kind = names[i]?.startsWith('WebKitWebProc')
      ? 'web'
      : names[i]?.startsWith('WebKitNetwork')
        ? 'network'
        : names[i] === 'brindlewick'
          ? 'host'
          : 'other';
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
      out[kind] ??= { pssKiB: 0, anonKiB: 0 };
      out[kind].pssKiB += field('Pss');
      out[kind].anonKiB += field('Pss_Anon');
    } catch {
      // Ended in between.
    }
  });
  return out;
}

function snapshot(pid) {
  const tree = processTree(pid);
  const names = processNames(tree);
  return {
    pssKiB: pssKiB(tree),
    processes: tree.length,
    webProcesses: names.filter((n) => n?.startsWith('WebKitWebProc')).length,
    byProcess: byProcess(tree, names),
  };
}

const loadBefore = os.loadavg()[0];
const bare = [];
const runs = [];
for (let round = 0; round < rounds; round++) {
  bare.push((await launchBareWebView({ pssAfterMs: settleMs })).pssKiB);
  const app = await launchApp();
  try {
    await sleep(settleMs);
    const one = snapshot(app.appPid());
    for (let n = 2; n <= windows; n++) {
      await app.invoke('open_new_window');
      await app.switchToLabel(`window-${n}`);
      await app.waitForPage();
    }
    await sleep(settleMs);
    const many = snapshot(app.appPid());
    runs.push({ one, many });
  } finally {
    await app.close();
  }
}
bare.push((await launchBareWebView({ pssAfterMs: settleMs })).pssKiB);
const loadAfter = os.loadavg()[0];

const bareKiB = median(bare);
const oneKiB = median(runs.map((r) => r.one.pssKiB));
const manyKiB = median(runs.map((r) => r.many.pssKiB));
const perWindowKiB = median(runs.map((r) => (r.many.pssKiB - r.one.pssKiB) / (windows - 1)));
console.log(JSON.stringify({ rounds, windows, settleMs, loadAverage: [loadBefore, loadAfter], bareKiB: bare, runs }));
console.log(`memory per window, ${rounds} rounds (load average ${loadBefore.toFixed(2)} → ${loadAfter.toFixed(2)}):`);
console.log(`  bare WebKitGTK window, empty page: ${mib(bareKiB).toFixed(0)} MiB`);
console.log(
  `  app, 1 window: ${mib(oneKiB).toFixed(0)} MiB (${(oneKiB / bareKiB).toFixed(2)} × bare); ${windows} windows: ${mib(manyKiB).toFixed(0)} MiB, ` +
    `web processes ${runs.map((r) => `${r.one.webProcesses} → ${r.many.webProcesses}`).join(', ')}`,
);
console.log(`  each further window: +${mib(perWindowKiB).toFixed(0)} MiB (${(perWindowKiB / bareKiB).toFixed(2)} × a bare window)`);
for (const kind of ['host', 'web', 'network']) {
  const per = (field) =>
    median(runs.map((r) => ((r.many.byProcess[kind]?.[field] ?? 0) - (r.one.byProcess[kind]?.[field] ?? 0)) / (windows - 1)));
  const one = (field) => median(runs.map((r) => r.one.byProcess[kind]?.[field] ?? 0));
  console.log(
    `    ${kind.padEnd(8)} 1 window ${mib(one('pssKiB')).toFixed(0)} MiB (anonymous ${mib(one('anonKiB')).toFixed(0)}); ` +
      `each further window +${mib(per('pssKiB')).toFixed(1)} MiB (anonymous +${mib(per('anonKiB')).toFixed(1)})`,
  );
}
