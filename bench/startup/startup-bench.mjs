// Start-up: the time from launching the app to its first window's page reporting in, against a bare
// WebKitGTK window (bench_bare_webview: GTK 3 + WebKitGTK 4.1, an empty page) launched in the same
// run. The two alternate, ROUNDS times each (7 by default), each launch with fresh HOME and XDG
// folders; the figure is the median of the per-round ratios.
//   page reports in:  the app's "webview.ready" (its bridge, at document start) against the bare
//                     window's document-start script message
//   page loaded:      the app's page load finished (its entry script has run) against the empty page's
//   shell mounted:    the app shell's first effect ("window.interceptClose", after its first render)
//                     against the empty page's load
// It also reports the size of the first window's script in the build (UI_DIST picks another build),
// and every file the page asked for before the shell's first effect, as the host's log shows them.
// Build first (scripts/build.sh), then run under a display: xvfb-run -a node bench/startup/startup-bench.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { launchApp, launchBareWebView } from './launch.mjs';

// The first window's script: the page's entry module and every module it imports statically (what
// the page must fetch and run before its first paint), as the build embedded them.
function firstScript(dist) {
  const seen = new Set();
  const visit = (file) => {
    if (seen.has(file) || !fs.existsSync(file)) return;
    seen.add(file);
    const code = fs.readFileSync(file, 'utf8');
    for (const [, specifier] of code.matchAll(/(?:^|[;\s}])import\s*(?:[\w{}*,\s$]+from\s*)?["'](\.[^"']+)["']/g))
      visit(path.resolve(path.dirname(file), specifier));
  };
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  for (const [, src] of html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)) visit(path.resolve(dist, src));
  const files = [...seen];
  const bytes = files.reduce((sum, f) => sum + fs.statSync(f).size, 0);
  const gzip = files.reduce((sum, f) => sum + zlib.gzipSync(fs.readFileSync(f)).length, 0);
  return { files: files.map((f) => path.basename(f)), bytes, gzip };
}

const rounds = Number(process.env.ROUNDS ?? 7);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const dist = process.env.UI_DIST ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build/ui-dist');
const script = fs.existsSync(path.join(dist, 'index.html')) ? firstScript(dist) : null;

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
  const requested = Object.entries(app.marks)
    .filter(([step, ms]) => step.startsWith('request:') && ms <= app.marks['window.interceptClose'])
    .map(([step]) => step.slice('request:'.length));
  rows.push({
    requested,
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
// The files of the first round (every round asks for the same), with their sizes in this build.
const requested = rows[0].requested.map((file) => {
  const local = path.join(dist, file);
  return { file, bytes: fs.existsSync(local) ? fs.statSync(local).size : null };
});
const requestedScripts = requested.filter(({ file }) => file.endsWith('.js'));
console.log(JSON.stringify({ rounds, loadAverage: [loadBefore, loadAfter], rows, summary, firstScript: script, requested }));
console.log(`start-up, ${rounds} alternating rounds (load average ${loadBefore.toFixed(2)} → ${loadAfter.toFixed(2)}):`);
if (script)
  console.log(
    `  first window's script (${dist}): ${(script.bytes / 1000).toFixed(0)} kB, ${(script.gzip / 1000).toFixed(0)} kB gzip in ${script.files.length} file(s)`,
  );
if (requested.length > 0)
  console.log(
    `  asked for before the shell's first effect: ${requested.map(({ file }) => file).join(', ')}; scripts ${(
      requestedScripts.reduce((sum, { bytes }) => sum + (bytes ?? 0), 0) / 1000
    ).toFixed(0)} kB`,
  );
else console.log(`  (this build's host does not log the files its pages ask for)`);
for (const [name, { appMs, bareMs, ratio }] of Object.entries(summary)) {
  console.log(
    `  ${name.padEnd(16)} app ${appMs.toFixed(0).padStart(5)} ms, bare WebKitGTK window ${bareMs.toFixed(0).padStart(5)} ms: median ratio ${ratio.toFixed(2)}`,
  );
}
