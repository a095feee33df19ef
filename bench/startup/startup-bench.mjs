// Start-up: the time from launching the app to its first window's page reporting in, against a bare
// WebKitGTK window (bench_bare_webview: GTK 3 + WebKitGTK 4.1, an empty page) launched in the same
// run. The two alternate, ROUNDS times each (7 by default), each launch with fresh HOME and XDG
// folders; the figure is the median of the per-round ratios.
//   page reports in:  the app's "webview.ready" (its bridge, at document start) against the bare
//                     window's document-start script message
//   page loaded:      the app's page load finished (its entry script has run) against the empty page's
//   shell mounted:    the app shell's first effect ("window.interceptClose", after its first render)
//                     against the empty page's load
// Build first (scripts/build.sh), then run under a display: xvfb-run -a node bench/startup/startup-bench.mjs
import os from 'node:os';
import { launchApp, launchBareWebView } from './launch.mjs';

const rounds = Number(process.env.ROUNDS ?? 7);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const rows = [];
const loadBefore = os.loadavg()[0];
// One launch of each first, unmeasured, so both find their libraries in the page cache.
await launchBareWebView();
await launchApp();
for (let round = 0; round < rounds; round++) {
  // Alternating order, so a drift in the machine's load hits both alike.
  let app, bare;
  if (round % 2 === 0) {
    bare = await launchBareWebView();
    app = await launchApp();
  } else {
    app = await launchApp();
    bare = await launchBareWebView();
  }
  rows.push({
    ready: app.marks['webview.ready'],
    loaded: app.marks['load-finished'],
    mounted: app.marks['window.interceptClose'],
    bareMessage: bare.marks['script-message'],
    bareLoaded: bare.marks['load-finished'],
  });
}
const loadAfter = os.loadavg()[0];

const measures = [
  ['page reports in', 'ready', 'bareMessage'],
  ['page loaded', 'loaded', 'bareLoaded'],
  ['shell mounted', 'mounted', 'bareLoaded'],
];
const summary = {};
for (const [name, app, bare] of measures) {
  summary[name] = {
    appMs: median(rows.map((r) => r[app])),
    bareMs: median(rows.map((r) => r[bare])),
    ratio: median(rows.map((r) => r[app] / r[bare])),
  };
}
console.log(JSON.stringify({ rounds, loadAverage: [loadBefore, loadAfter], rows, summary }));
console.log(`start-up, ${rounds} alternating rounds (load average ${loadBefore.toFixed(2)} → ${loadAfter.toFixed(2)}):`);
for (const [name, { appMs, bareMs, ratio }] of Object.entries(summary)) {
  console.log(
    `  ${name.padEnd(16)} app ${appMs.toFixed(0).padStart(5)} ms, bare WebKitGTK window ${bareMs.toFixed(0).padStart(5)} ms: median ratio ${ratio.toFixed(2)}`,
  );
}
