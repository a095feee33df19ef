// Bridge round trips in the real app: a no-op command (list_windows) and a command with a 64 KiB
// reply (load_project_data), each as a ratio against a bare script-message round trip in the same
// web view, measured in the same run: one answering nothing, one answering 64 KiB. Run under a display: xvfb-run -a node bench/bridge/bridge-bench.mjs
import fs from 'node:fs';
import path from 'node:path';
import { launchApp } from '../../e2e/lib/app.mjs';

const rounds = Number(process.env.ROUNDS ?? 2000);
const app = await launchApp();
try {
  const project = path.join(app.dir, 'bench-project');
  fs.mkdirSync(path.join(project, '.brindlewick'), { recursive: true });
  // 64 KiB of JSON text.
  fs.writeFileSync(path.join(project, '.brindlewick/project.json'), JSON.stringify({ pad: 'x'.repeat(65536 - 10) }));

  const result = await app.run(
    `const rounds = arguments[0], project = arguments[1];
     const ping = (n) => window.webkit.messageHandlers.ping.postMessage(n);
     const cases = {
       bare: () => ping(null),
       bare64k: () => ping(65536),
       noop: () => bw.invoke('list_windows', {}),
       reply64k: () => bw.invoke('load_project_data', { projectPath: project }),
     };
     const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
     const out = {};
     for (const [name, fn] of Object.entries(cases)) out[name] = [];
     // Interleaved passes, so drift in machine load hits every case alike.
     for (let pass = 0; pass < 5; pass++) {
       for (const [name, fn] of Object.entries(cases)) {
         for (let i = 0; i < 50; i++) await fn();
         const n = rounds / 5, t0 = performance.now();
         for (let i = 0; i < n; i++) await fn();
         out[name].push((performance.now() - t0) * 1000 / n);
       }
     }
     const size = (await cases.reply64k()).length;
     return { perCallMicros: Object.fromEntries(Object.entries(out).map(([k, v]) => [k, median(v)])), replyChars: size };`,
    rounds,
    project,
  );
  const { bare, bare64k, noop, reply64k } = result.perCallMicros;
  console.log(JSON.stringify({ rounds, ...result }));
  console.log(`bare script-message round trip: ${bare.toFixed(1)} µs`);
  console.log(`no-op command round trip:       ${noop.toFixed(1)} µs  (ratio ${(noop / bare).toFixed(2)} × bare)`);
  console.log(`bare round trip, 64 KiB answer: ${bare64k.toFixed(1)} µs`);
  console.log(
    `64 KiB reply round trip:        ${reply64k.toFixed(1)} µs  (ratio ${(reply64k / bare).toFixed(2)} × bare, ${(reply64k / bare64k).toFixed(2)} × bare with 64 KiB answer; ${result.replyChars} chars)`,
  );
} finally {
  await app.close();
}
