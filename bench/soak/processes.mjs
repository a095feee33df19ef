// The app's processes and their memory, read from /proc: the host, its web processes, its network
// process and everything else it started (shells and the programs in them).
import fs from 'node:fs';
import { processTree } from '../../e2e/lib/processes.mjs';

const kindOf = (name) =>
  name === 'brindlewick' ? 'host' : name.startsWith('WebKitWebProces') ? 'web' : name.startsWith('WebKitNetworkPr') ? 'network' : 'shells';

/** The kind of process `pid` is (host, web, network, shells); throws once it has ended. */
function kindOfProcess(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return kindOf(stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
}

/** Proportional set size in KiB of the process tree of `root`: the total and by kind of process. */
export function pssOf(root) {
  const out = { total: 0, host: 0, web: 0, network: 0, shells: 0 };
  for (const pid of processTree(root)) {
    try {
      const kind = kindOfProcess(pid);
      const match = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (!match) continue;
      out.total += Number(match[1]);
      out[kind] += Number(match[1]);
    } catch {
      // Ended in between.
    }
  }
  return out;
}

export const mib = (kib) => kib / 1024;

/** Least-squares slope of y over x. */
export function slope(xs, ys) {
  const n = xs.length;
  if (n < 2) return NaN;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return num / den;
}

/**
 * The samples cut into windows of `minutes` by their `minute`, each with its minimum, median and
 * maximum of `value` (a last window shorter than half a window joins the one before it).
 */
export function windows(samples, minutes, value) {
  const groups = [];
  for (const sample of samples) {
    const index = Math.min(Math.floor(sample.minute / minutes), Math.max(0, Math.round(samples.at(-1).minute / minutes) - 1));
    (groups[index] ??= []).push(value(sample));
  }
  return groups.filter(Boolean).map((values, index) => {
    const sorted = [...values].sort((a, b) => a - b);
    return {
      from: index * minutes,
      to: (index + 1) * minutes,
      min: sorted[0],
      median: sorted[Math.floor(sorted.length / 2)],
      max: sorted.at(-1),
    };
  });
}

/** User + system CPU time of a process or thread from its stat file, in ms (the kernel counts 100 ticks a second). */
function cpuOf(statPath) {
  const stat = fs.readFileSync(statPath, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), ms: (Number(fields[11]) + Number(fields[12])) * 10 };
}

/**
 * CPU time so far, in ms, of the host and its main thread (bridge commands, painting the windows), and of
 * the web processes and their main threads (the pages' JavaScript, layout).
 */
export function cpuMs(pids) {
  const out = { host: 0, 'host main thread': 0, web: 0, 'web main thread': 0 };
  for (const pid of pids) {
    try {
      const { name, ms } = cpuOf(`/proc/${pid}/stat`);
      const main = () => cpuOf(`/proc/${pid}/task/${pid}/stat`).ms;
      if (kindOf(name) === 'host') {
        out.host += ms;
        out['host main thread'] += main();
      } else if (kindOf(name) === 'web') {
        out.web += ms;
        out['web main thread'] += main();
      }
    } catch {
      // Ended in between.
    }
  }
  return out;
}

// What a mapping of /proc/<pid>/smaps holds, by its name.
const mappingKind = (name) =>
  name === '[heap]'
    ? 'malloc heap'
    : name === ''
      ? 'anonymous'
      : /^(\/dev\/shm\/|\/memfd:|\/SYSV)/.test(name) || name.includes('(deleted)')
        ? 'shared memory'
        : name.startsWith('[')
          ? 'other'
          : 'files';

/** Proportional set size in KiB of the web processes in the tree of `root`, by kind of mapping. */
export function webMappingsOf(root) {
  const out = {};
  for (const pid of processTree(root)) {
    let smaps;
    try {
      if (kindOfProcess(pid) !== 'web') continue;
      smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
    } catch {
      continue;
    }
    let kind = 'other';
    for (const line of smaps.split('\n')) {
      const header = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
      if (header) kind = mappingKind(header[1]);
      else if (line.startsWith('Pss:')) out[kind] = (out[kind] ?? 0) + Number(line.split(/\s+/)[1]);
    }
  }
  return out;
}
