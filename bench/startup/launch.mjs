// Launching the app and the bare WebKitGTK reference for the start-up and memory benchmarks: each
// launch gets fresh HOME and XDG folders, the same environment, and reports the moments it printed
// (CLOCK_MONOTONIC microseconds, the clock of process.hrtime) relative to the launch.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const appBinary = process.env.BRINDLEWICK_BIN ?? path.join(repo, 'build/bin/brindlewick');
export const bareBinary = process.env.BARE_WEBVIEW_BIN ?? path.join(repo, 'build/bin/bench_bare_webview');

/** The app's lines: "brindlewick: startup <label> <step> <µs>" on standard error (BRINDLEWICK_STARTUP_LOG=1). */
const appMark = /^brindlewick: startup (\S+) (\S+) (\d+)$/;
/** The reference's lines: "bare-webview: <step> <µs>" and "bare-webview: pss-kib <KiB> processes <n>". */
const bareMark = /^bare-webview: (\S+) (\d+)$/;
const barePss = /^bare-webview: pss-kib (\d+) processes (\d+)$/;

const nowMicros = () => Number(process.hrtime.bigint() / 1000n);

/**
 * Starts `binary` with `args` and resolves once `done(marks)` holds; `marks` maps each step to the
 * milliseconds since the launch (for the app, only the steps of the window labelled "main").
 * `extra` collects what else a line may report. The program and everything it started are ended
 * afterwards.
 */
function launch(binary, args, { stream, parse, done, env = {}, timeoutMs = 60000 }) {
  if (!fs.existsSync(binary)) throw new Error(`no binary at ${binary}; build first (scripts/build.sh)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-bench-'));
  const folders = Object.fromEntries(
    ['home', 'data', 'cache', 'config'].map((sub) => {
      fs.mkdirSync(path.join(dir, sub));
      return [sub, path.join(dir, sub)];
    }),
  );
  const started = nowMicros();
  const child = spawn(binary, args, {
    detached: true, // its own process group, so the web processes end with it
    stdio: ['ignore', stream === 'stdout' ? 'pipe' : 'ignore', stream === 'stderr' ? 'pipe' : 'ignore'],
    env: {
      ...process.env,
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      HOME: folders.home,
      XDG_DATA_HOME: folders.data,
      XDG_CACHE_HOME: folders.cache,
      XDG_CONFIG_HOME: folders.config,
      ...env,
    },
  });
  const marks = {};
  const extra = {};
  return new Promise((resolve, reject) => {
    let buffered = '';
    let finished = false;
    const timer = setTimeout(
      () => end(new Error(`${path.basename(binary)}: no start within ${timeoutMs} ms (saw ${JSON.stringify(marks)})`)),
      timeoutMs,
    );
    const end = (error) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      const gone = new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)));
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
      const hard = setTimeout(() => {
        try {
          process.kill(-child.pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }, 3000);
      gone.then(() => {
        clearTimeout(hard);
        fs.rmSync(dir, { recursive: true, force: true, maxRetries: 30, retryDelay: 100 });
        if (error) reject(error);
        else resolve({ marks, ...extra, pid: child.pid });
      });
    };
    child.once('error', end);
    child.once('exit', (code, signal) =>
      end(new Error(`${path.basename(binary)} ended early (${signal ?? code}); saw ${JSON.stringify(marks)}`)),
    );
    child[stream].setEncoding('utf8');
    child[stream].on('data', (chunk) => {
      buffered += chunk;
      let newline;
      while ((newline = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, newline);
        buffered = buffered.slice(newline + 1);
        const mark = parse(line, extra);
        if (mark && !(mark.step in marks)) marks[mark.step] = (mark.micros - started) / 1000;
      }
      if (done(marks, extra)) end();
    });
  });
}

/**
 * Launches the app's first window and resolves with the milliseconds from launch to each step of
 * its page: "load-finished", and each shell operation its page called ("webview.ready" comes from
 * the bridge at document start, "window.interceptClose" from the app shell's first effect, once its
 * first render is committed).
 */
export function launchApp(untilStep = 'window.interceptClose') {
  return launch(appBinary, [], {
    stream: 'stderr',
    env: { BRINDLEWICK_STARTUP_LOG: '1' },
    parse(line) {
      const m = appMark.exec(line);
      return m && m[1] === 'main' ? { step: m[2], micros: Number(m[3]) } : null;
    },
    done: (marks) => untilStep in marks,
  });
}

/**
 * Launches the bare WebKitGTK window and resolves with the milliseconds from launch to its
 * "script-message" (a document-start script's message) and "load-finished". With `pssAfterMs` it
 * also waits that long after the load and reports `pssKiB` (all its processes) and `processes`.
 */
export function launchBareWebView({ pssAfterMs } = {}) {
  return launch(bareBinary, pssAfterMs === undefined ? [] : [`--pss-after-ms=${pssAfterMs}`], {
    stream: 'stdout',
    parse(line, extra) {
      const pss = barePss.exec(line);
      if (pss) {
        extra.pssKiB = Number(pss[1]);
        extra.processes = Number(pss[2]);
        return null;
      }
      const m = bareMark.exec(line);
      return m ? { step: m[1], micros: Number(m[2]) } : null;
    },
    done: (marks, extra) => 'script-message' in marks && 'load-finished' in marks && (pssAfterMs === undefined || 'pssKiB' in extra),
  });
}
