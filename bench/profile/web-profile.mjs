// Where a window's web process spends its time with busy terminals, through WebKit's remote
// inspector: the app is started directly (not under WebDriver, which holds the inspector itself)
// with one project, TERMINALS terminals (default 4; the first shown, the others hidden as tabs) each
// running LOOP (default: what the soak runs), and after WARM_S seconds (default 15):
// - the page's script, sampled by the engine for SCRIPT_S seconds (default 15): the functions by
//   their own and their total share of the samples, named after the UI's sources (a build of the UI
//   with source maps is made for it); samples are taken only while script runs, so the share of the
//   web process's CPU that is script at all is printed too;
// - the page's frames for TIMELINE_S seconds (default 5): layouts, style recalculations, paints and
//   the pixels painted per second;
// - with PERF_S set (and perf installed): the web process's CPU by library, native code included;
// - with HEAP_GAP_S set: the live script heap by kind of object, and its growth over that many
//   seconds.
// Run under a display: xvfb-run -a node --experimental-websocket bench/profile/web-profile.mjs
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cpuMs } from '../soak/processes.mjs';
import { freePort } from '../../e2e/lib/app.mjs';
import { processTree } from '../../e2e/lib/processes.mjs';
import { Inspector } from './devtools.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BINARY = process.env.BRINDLEWICK_BIN ?? path.join(repo, 'build/bin/brindlewick');
const TERMINALS = Number(process.env.TERMINALS ?? 4);
const LOOP = process.env.LOOP ?? 'while :; do seq 1 2000; done';
const WARM_S = Number(process.env.WARM_S ?? 15);
const SCRIPT_S = Number(process.env.SCRIPT_S ?? 15);
const TIMELINE_S = Number(process.env.TIMELINE_S ?? 5);
const PERF_S = Number(process.env.PERF_S ?? 0);
const HEAP_GAP_S = Number(process.env.HEAP_GAP_S ?? 0);
const TOP = Number(process.env.TOP ?? 25);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const percent = (part, whole) => `${((100 * part) / whole).toFixed(1).padStart(5)}%`;

/** A chunk's name without its content hash (eight characters, which may hold a dash). */
const chunkName = (file) => file.replace(/-[\w-]{8}\.js(\.map)?$/, '');

/** Names for the frames of a script profile, from a build of the UI with source maps. */
function symbolicator() {
  const requireUi = createRequire(path.join(repo, 'ui/package.json'));
  let SourceMapConsumer;
  try {
    ({ SourceMapConsumer } = requireUi('source-map-js'));
  } catch {
    console.log('(source-map-js not found: frames keep the bundle positions)');
    return (frame) => `${frame.name || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.line}`;
  }
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-profile-ui-'));
  execFileSync('npx', ['vite', 'build', '--sourcemap', '--outDir', out, '--logLevel', 'error'], {
    cwd: path.join(repo, 'ui'),
    stdio: 'inherit',
  });
  // Chunks are matched by name: the hashes differ from the embedded build's, the code does not.
  const chunks = new Map();
  for (const file of fs.readdirSync(path.join(out, 'assets'))) {
    if (file.endsWith('.js.map'))
      chunks.set(chunkName(file), new SourceMapConsumer(JSON.parse(fs.readFileSync(path.join(out, 'assets', file), 'utf8'))));
  }
  // A dependency shipped minified with its own map (the emulator) is followed into its sources.
  const nested = new Map();
  const nestedMap = (source) => {
    if (!nested.has(source)) {
      const file = path.resolve(out, 'assets', `${source}.map`);
      nested.set(source, fs.existsSync(file) ? new SourceMapConsumer(JSON.parse(fs.readFileSync(file, 'utf8'))) : null);
    }
    return nested.get(source);
  };
  fs.rmSync(out, { recursive: true, force: true, maxRetries: 3 });
  return (frame) => {
    const map = chunks.get(chunkName(frame.url.split('/').pop()));
    if (!map || frame.line < 0) return `${frame.name || '(anonymous)'} (native)`;
    let at = map.originalPositionFor({ line: frame.line, column: frame.column });
    const inner = at.source && nestedMap(at.source);
    if (inner) at = inner.originalPositionFor({ line: at.line, column: at.column });
    const source = (at.source ?? '?')
      .replace(/^.*node_modules\//, '')
      .replace(/^.*\/ui\/src\//, 'src/')
      .replace(/^.*\/src\//, '');
    return `${frame.name || at.name || '(anonymous)'} ${source}:${at.line}`;
  };
}

function printTop(title, counts, total) {
  console.log(title);
  for (const [name, count] of [...counts].sort((a, b) => b[1] - a[1]).slice(0, TOP)) console.log(`  ${percent(count, total)}  ${name}`);
}

async function scriptProfile(inspector, webPid, nameOf) {
  const complete = new Promise((resolve) => {
    const stop = inspector.on((message) => {
      if (message.method !== 'ScriptProfiler.trackingComplete') return;
      stop();
      resolve(message.params);
    });
  });
  const cpuBefore = cpuMs([webPid]).web;
  const started = performance.now();
  await inspector.send('ScriptProfiler.startTracking', { includeSamples: true });
  await sleep(SCRIPT_S * 1000);
  await inspector.send('ScriptProfiler.stopTracking');
  const seconds = (performance.now() - started) / 1000;
  const webCpu = (cpuMs([webPid]).web - cpuBefore) / 1000;
  const traces = (await complete).samples?.stackTraces ?? [];
  const own = new Map();
  const total = new Map();
  for (const { stackFrames } of traces) {
    if (!stackFrames.length) continue;
    const names = stackFrames.map(nameOf);
    own.set(names[0], (own.get(names[0]) ?? 0) + 1);
    for (const name of new Set(names)) total.set(name, (total.get(name) ?? 0) + 1);
  }
  // The engine samples about once a millisecond while script runs.
  const scriptSeconds = traces.length / 1000;
  console.log(
    `script profile: ${traces.length} samples in ${seconds.toFixed(1)} s; the web process used ${webCpu.toFixed(1)} CPU s, ` +
      `about ${percent(scriptSeconds, webCpu).trim()} of it running script`,
  );
  printTop('functions by their own samples:', own, traces.length);
  printTop('functions by the samples they are on the stack of:', total, traces.length);
}

async function timeline(inspector) {
  const records = [];
  const stop = inspector.on((message) => {
    if (message.method === 'Timeline.eventRecorded') records.push(message.params.record);
  });
  await inspector.send('Timeline.setInstruments', { instruments: ['Timeline'] });
  await inspector.send('Timeline.start', { maxCallStackDepth: 0 });
  await sleep(TIMELINE_S * 1000);
  await inspector.send('Timeline.stop');
  await sleep(300);
  stop();
  const counts = new Map();
  const areas = new Map();
  let pixels = 0;
  const walk = (record) => {
    counts.set(record.type, (counts.get(record.type) ?? 0) + 1);
    if (record.type === 'Paint' && Array.isArray(record.data?.clip)) {
      // The clip is a quad: four corners, x and y each.
      const [x0, y0, x1, , , y2] = record.data.clip;
      const key = `${x1 - x0}x${y2 - y0} at ${x0},${y0}`;
      areas.set(key, (areas.get(key) ?? 0) + 1);
      pixels += (x1 - x0) * (y2 - y0);
    }
    for (const child of record.children ?? []) walk(child);
  };
  records.forEach(walk);
  const per = (type) => ((counts.get(type) ?? 0) / TIMELINE_S).toFixed(1);
  console.log(
    `frames over ${TIMELINE_S} s, per second: ${per('RenderingFrame')} frames, ${per('RecalculateStyles')} style recalculations, ` +
      `${per('Layout')} layouts, ${per('Paint')} paints, ${(pixels / TIMELINE_S / 1e6).toFixed(2)} million pixels painted`,
  );
  console.log('painted areas, by count:');
  for (const [area, count] of [...areas].sort((a, b) => b[1] - a[1]).slice(0, 8)) console.log(`  ${String(count).padStart(5)}  ${area}`);
}

function nativeProfile(webPid) {
  const data = path.join(os.tmpdir(), `bw-profile-${process.pid}.perf`);
  try {
    execFileSync('perf', ['record', '-F', '999', '-o', data, '-p', String(webPid), '--', 'sleep', String(PERF_S)], { stdio: 'ignore' });
    const report = (sort) =>
      execFileSync('perf', ['report', '-i', data, '--no-children', '--sort', sort, '--stdio'], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      })
        .split('\n')
        .filter((line) => line.trim() && !line.startsWith('#'))
        .slice(0, TOP);
    console.log(`the web process's CPU over ${PERF_S} s by library:`);
    for (const line of report('dso')) console.log(`  ${line.trim()}`);
    console.log('by symbol (libraries without symbols show addresses):');
    for (const line of report('dso,sym')) console.log(`  ${line.trim()}`);
  } catch (error) {
    console.log(`(no native profile: ${error.message.split('\n')[0]})`);
  } finally {
    fs.rmSync(data, { force: true });
  }
}

async function heapByKind(inspector) {
  await inspector.send('Heap.gc');
  const { snapshotData } = await inspector.send('Heap.snapshot');
  const snapshot = JSON.parse(snapshotData);
  // Each node is [id, size, class name index, flags, ...].
  const kinds = new Map();
  let bytes = 0;
  for (let i = 0; i < snapshot.nodes.length; i += 4) {
    const name = snapshot.nodeClassNames[snapshot.nodes[i + 2]];
    const entry = kinds.get(name) ?? { count: 0, bytes: 0 };
    entry.count += 1;
    entry.bytes += snapshot.nodes[i + 1];
    kinds.set(name, entry);
    bytes += snapshot.nodes[i + 1];
  }
  return { kinds, bytes };
}

async function heap(inspector) {
  const first = await heapByKind(inspector);
  const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
  console.log(`live script heap after a collection: ${mib(first.bytes)}; the largest kinds:`);
  for (const [name, { count, bytes }] of [...first.kinds].sort((a, b) => b[1].bytes - a[1].bytes).slice(0, 10)) {
    console.log(`  ${mib(bytes).padStart(10)}  ${String(count).padStart(7)}  ${name}`);
  }
  await sleep(HEAP_GAP_S * 1000);
  const second = await heapByKind(inspector);
  console.log(
    `${HEAP_GAP_S} s later: ${mib(second.bytes)} (${second.bytes >= first.bytes ? '+' : ''}${mib(second.bytes - first.bytes)}); the kinds that changed most:`,
  );
  const names = new Set([...first.kinds.keys(), ...second.kinds.keys()]);
  const change = [...names].map((name) => {
    const before = first.kinds.get(name) ?? { count: 0, bytes: 0 };
    const after = second.kinds.get(name) ?? { count: 0, bytes: 0 };
    return { name, count: after.count - before.count, bytes: after.bytes - before.bytes };
  });
  for (const { name, count, bytes } of change.sort((a, b) => Math.abs(b.bytes) - Math.abs(a.bytes)).slice(0, 10)) {
    console.log(`  ${mib(bytes).padStart(10)}  ${String(count).padStart(7)}  ${name}`);
  }
}

const nameOf = SCRIPT_S > 0 ? symbolicator() : null;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-profile-'));
const folders = Object.fromEntries(['home', 'data', 'cache', 'config', 'project'].map((sub) => [sub, path.join(dir, sub)]));
for (const folder of Object.values(folders)) fs.mkdirSync(folder);
const appData = path.join(folders.data, 'com.moltar.brindlewick');
fs.mkdirSync(appData);
fs.writeFileSync(
  path.join(appData, 'settings.json'),
  JSON.stringify({ projects: [{ id: 'profiled', name: 'project', path: folders.project, favorite: false }] }),
);
const port = await freePort();
const app = spawn(BINARY, [], {
  detached: true,
  stdio: 'ignore',
  env: {
    ...process.env,
    HOME: folders.home,
    XDG_DATA_HOME: folders.data,
    XDG_CACHE_HOME: folders.cache,
    XDG_CONFIG_HOME: folders.config,
    SHELL: '/bin/bash',
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
  },
});
let inspector;
try {
  inspector = await Inspector.connect(port);
  // With a known project and none open, the window offers the list.
  await inspector.until(`!!document.querySelector('[data-testid="picker-row"]')`, 'the project list');
  await inspector.evaluate(`document.querySelector('[data-testid="picker-row"]').click()`);
  const newTab = `.terminal-tabstrip button[title^="New Tab"]`;
  await inspector.until(`!!document.querySelector('${newTab}')`, 'the tab strip');
  const tabs = () => inspector.evaluate(`[...document.querySelectorAll('.terminal-tab[data-tab-id]')].map((tab) => tab.dataset.tabId)`);
  while ((await tabs()).length < TERMINALS) {
    const count = (await tabs()).length;
    await inspector.evaluate(`document.querySelector('${newTab}').click()`);
    await inspector.until(`document.querySelectorAll('.terminal-tab[data-tab-id]').length > ${count}`, 'a new tab');
  }
  const ids = await tabs();
  // Each shell shows its prompt before the loop is typed.
  for (const id of ids) {
    await inspector.until(
      `document.querySelector('.terminal-pane[data-terminal-id="${id}"] .xterm-rows')?.textContent.trim().length > 0`,
      `the prompt of ${id}`,
    );
  }
  await inspector.evaluate(`document.querySelector('.terminal-tab[data-tab-id="${ids[0]}"]').click()`);
  for (const id of ids) {
    await inspector.evaluate(
      `window.__brindlewick.invoke('write_to_pty', { id: ${JSON.stringify(id)}, data: ${JSON.stringify(`${LOOP}\r`)} })`,
    );
  }
  const webPid = processTree(app.pid).find((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  console.log(`${ids.length} terminals running: ${LOOP}; the first shown; web process ${webPid}; warming up ${WARM_S} s`);
  await sleep(WARM_S * 1000);
  if (SCRIPT_S > 0) await scriptProfile(inspector, webPid, nameOf);
  if (TIMELINE_S > 0) await timeline(inspector);
  if (PERF_S > 0) nativeProfile(webPid);
  if (HEAP_GAP_S > 0) await heap(inspector);
} finally {
  inspector?.close();
  try {
    process.kill(-app.pid, 'SIGTERM');
  } catch {
    // Already ended.
  }
  await sleep(1000);
  fs.rmSync(dir, { recursive: true, force: true, maxRetries: 3 });
}
