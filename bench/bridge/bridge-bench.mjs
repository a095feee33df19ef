// Bridge round trips in the real app: a no-op command (list_windows) and a command with a 64 KiB
// reply (load_project_data), each as a ratio against a bare script-message round trip in the same
// web view, measured in the same run: one answering nothing, one answering 64 KiB. The no-op is also
// set against a bare round trip that carries a message of the same length as the no-op's request
// and answers it with the same text: what WebKit itself takes to carry a command's texts. That one
// is also measured with the one step the page takes to decode an answer chained to it, and beside
// them a command the host refuses after parsing and checking it.
// Run under a display: xvfb-run -a node bench/bridge/bridge-bench.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp } from '../../e2e/lib/app.mjs';

// ROUNDS / 100 windows of 40 ms for each case.
const rounds = Number(process.env.ROUNDS ?? 5000);
const app = await launchApp();
try {
  const project = path.join(app.dir, 'bench-project');
  fs.mkdirSync(path.join(project, '.brindlewick'), { recursive: true });
  // 64 KiB of JSON text.
  fs.writeFileSync(path.join(project, '.brindlewick/project.json'), JSON.stringify({ pad: 'x'.repeat(65536 - 10) }));

  const result = await app.run(
    `const rounds = arguments[0], project = arguments[1];
     const ping = (n) => window.webkit.messageHandlers.ping.postMessage(n);
     // The no-op's request as the bridge sends it (the token is 32 hex digits).
     const sized = JSON.stringify({ kind: 'command', name: 'list_windows', args: {}, token: '0'.repeat(32) });
     const decode = (reply) => (typeof reply === 'string' ? reply.slice(1) : reply);
     const fail = (e) => { throw String(e); };
     const cases = {
       bare: () => ping(null),
       bareSized: () => ping(sized),
       // The same, with the one step a command's answer takes in the page before its caller has it:
       // a promise chained to the message's own, whose reaction decodes the answer.
       bareSizedChained: () => ping(sized).then(decode, fail),
       // A command the host refuses after parsing and checking it: the bridge without running a command.
       refused: () => bw.invoke('no_such_command', {}).catch(() => null),
       bare64k: () => ping(65536),
       noop: () => bw.invoke('list_windows', {}),
       reply64k: () => bw.invoke('load_project_data', { projectPath: project }),
     };
     const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
     const names = Object.keys(cases);
     const out = Object.fromEntries(names.map((name) => [name, []]));
     // Each case runs for a short window in turn, many times over, so that a change in the machine's
     // load (it is shared) hits every case alike; each case's figure is the median of its windows,
     // and each ratio the median of the ratios of windows measured side by side. The page's clock
     // ticks in whole milliseconds, so a window starts on a tick and counts the calls that fit.
     const tick = () => { const t = performance.now(); let u; while ((u = performance.now()) === t); return u; };
     const windowMs = 40, windows = Math.max(1, Math.round(rounds / 100));
     for (const name of names) for (let i = 0; i < 50; i++) await cases[name]();
     for (let w = 0; w < windows; w++) {
       for (let k = 0; k < names.length; k++) {
         const name = names[(w + k) % names.length], fn = cases[name];
         const start = tick();
         let calls = 0, now;
         do { await fn(); calls++; now = performance.now(); } while (now - start < windowMs);
         out[name].push((now - start) * 1000 / calls);
       }
     }
     const pairedRatio = (a, b) => median(out[a].map((x, i) => x / out[b][i]));
     const ratios = { noop: pairedRatio('noop', 'bare'), noopToSized: pairedRatio('noop', 'bareSized'),
       noopToChained: pairedRatio('noop', 'bareSizedChained'), refused: pairedRatio('refused', 'bare'), reply64k: pairedRatio('reply64k', 'bare'), reply64kTo64k: pairedRatio('reply64k', 'bare64k') };
     const size = (await cases.reply64k()).length;
     return { perCallMicros: Object.fromEntries(Object.entries(out).map(([k, v]) => [k, median(v)])), ratios, replyChars: size };`,
    rounds,
    project,
  );
  const { bare, bareSized, bareSizedChained, refused, bare64k, noop, reply64k } = result.perCallMicros;
  const { ratios } = result;
  console.log(JSON.stringify({ rounds, loadAverage: os.loadavg()[0], ...result }));
  console.log(`bare script-message round trip: ${bare.toFixed(1)} µs`);
  console.log(`bare round trip, the no-op's request carried both ways: ${bareSized.toFixed(1)} µs`);
  console.log(`the same, chained once in the page as a command's answer is: ${bareSizedChained.toFixed(1)} µs`);
  console.log(`a command refused after parsing and checks: ${refused.toFixed(1)} µs  (ratio ${ratios.refused.toFixed(2)} × bare)`);
  console.log(
    `no-op command round trip:       ${noop.toFixed(1)} µs  (ratio ${ratios.noop.toFixed(2)} × bare, ${ratios.noopToSized.toFixed(2)} × bare carrying the same texts, ` +
      `${ratios.noopToChained.toFixed(2)} × that chained once)`,
  );
  console.log(`bare round trip, 64 KiB answer: ${bare64k.toFixed(1)} µs`);
  console.log(
    `64 KiB reply round trip:        ${reply64k.toFixed(1)} µs  (ratio ${ratios.reply64k.toFixed(2)} × bare, ${ratios.reply64kTo64k.toFixed(2)} × bare with 64 KiB answer; ${result.replyChars} chars)`,
  );
} finally {
  await app.close();
}
