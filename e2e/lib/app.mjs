// Starts the real app (host + embedded UI) under WebKitWebDriver and drives it with selenium-webdriver.
// Each launch gets its own driver process, data folders and HOME, so tests never share state.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriver } from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
export const appBinary = process.env.BRINDLEWICK_BIN ?? path.join(repo, 'build/bin/brindlewick');

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Polls `check` until it returns a truthy value; throws with `what` after `timeoutMs`. */
export async function waitFor(check, what, timeoutMs = 15000, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message ?? lastError}` : ''}`);
}

async function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.end();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export class App {
  constructor(driver, driverProcess, dir) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.dir = dir;
    this.exitFile = path.join(dir, 'exit-status');
    this.pidFile = path.join(dir, 'app-pid');
  }

  /** Runs `body` (a function body using `bw` = window.__brindlewick) in the current window and awaits it. */
  run(body, ...args) {
    return this.driver.executeScript(`const bw = window.__brindlewick; return (async () => { ${body} })();`, ...args);
  }

  /** Calls a host command from the current window: {ok: true, value} or {ok: false, error}. */
  invoke(command, args = {}) {
    return this.run(
      `return bw.invoke(arguments[0], arguments[1]).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));`,
      command,
      args,
    );
  }

  /**
   * A PNG (base64) of the current window. Where the page is drawn without compositing, WebKit takes
   * the picture at the page's next repaint, which a still page never makes; so the page repaints an
   * invisible pixel a few times meanwhile.
   */
  async screenshot() {
    await this.run(`
      const pixel = document.createElement('div');
      Object.assign(pixel.style, { position: 'fixed', left: '0', top: '0', width: '1px', height: '1px', opacity: '0', pointerEvents: 'none' });
      document.body.appendChild(pixel);
      let n = 0;
      const flip = () => {
        if (++n > 40) return pixel.remove();
        pixel.style.opacity = n % 2 ? '0.01' : '0';
        setTimeout(flip, 50);
      };
      setTimeout(flip, 50);`);
    return this.driver.takeScreenshot();
  }

  /** Waits until the current window's page has booted and its bridge is up. */
  async waitForPage() {
    await waitFor(
      () =>
        this.driver.executeScript(
          'return !!window.__brindlewick && document.readyState === "complete" && !!document.querySelector("#root > *")',
        ),
      'the page to boot',
    );
  }

  /** Switches to the window whose label is `label`; returns its handle. */
  async switchToLabel(label) {
    return waitFor(async () => {
      for (const handle of await this.driver.getAllWindowHandles()) {
        await this.driver.switchTo().window(handle);
        const current = await this.driver.executeScript('return window.__brindlewick ? window.__brindlewick.label : null');
        if (current === label) return handle;
      }
      return null;
    }, `window ${label}`);
  }

  appPid() {
    try {
      return Number(fs.readFileSync(this.pidFile, 'utf8'));
    } catch {
      return null;
    }
  }

  exitStatus() {
    try {
      return Number(fs.readFileSync(this.exitFile, 'utf8'));
    } catch {
      return null;
    }
  }

  async close() {
    try {
      await this.driver.quit();
    } catch {
      // The app may have ended already (exit_app).
    }
    const pid = this.appPid();
    if (pid) {
      await waitFor(() => !alive(pid), 'the app to end', 5000).catch(() => process.kill(pid, 'SIGKILL'));
    }
    this.driverProcess.kill('SIGTERM');
    await new Promise((r) => (this.driverProcess.exitCode !== null ? r() : this.driverProcess.once('exit', r)));
    // WebKit's helper processes may still write for a moment after the app ended; a folder left
    // behind in /tmp is no reason to fail a test.
    try {
      fs.rmSync(this.dir, { recursive: true, force: true, maxRetries: 30, retryDelay: 100 });
    } catch (e) {
      console.warn(`[e2e] could not remove ${this.dir}: ${e.message}`);
    }
  }
}

/**
 * The keyring of a test run is shared by every launch in it, and the app keeps API keys there, not in
 * the data folder: a key one test saved would reach the next test's app (and with an OpenAI key and
 * no provider chosen, the app picks OpenAI). So every launch starts from a keyring without the app's
 * items. Only the private keyring of a test run is touched, never the user's.
 */
function forgetStoredKeys() {
  const gdbus = (...args) =>
    execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', ...args], { encoding: 'utf8' });
  const found = gdbus(
    '--object-path',
    '/org/freedesktop/secrets',
    '--method',
    'org.freedesktop.Secret.Service.SearchItems',
    "{'service': 'com.moltar.brindlewick'}",
  );
  for (const [, item] of found.matchAll(/'(\/org\/freedesktop\/secrets\/[^']+)'/g)) {
    gdbus('--object-path', item, '--method', 'org.freedesktop.Secret.Item.Delete');
  }
}

/**
 * Launches the app. `env` adds environment variables (null removes one); `dialogAnswers` scripts the
 * native dialogs; `settings` is written as the settings document before the app starts. With
 * `captureStderr`, the app's standard error is collected, line by line, in `app.stderrLines`.
 */
export async function launchApp({ env = {}, dialogAnswers, settings, captureStderr = false } = {}) {
  const binary = env.BRINDLEWICK_BIN ?? appBinary;
  if (!fs.existsSync(binary)) throw new Error(`no app binary at ${binary}; build first`);
  if (process.env.BRINDLEWICK_PRIVATE_KEYRING === '1' && !('DBUS_SESSION_BUS_ADDRESS' in env)) forgetStoredKeys();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-e2e-'));
  for (const sub of ['home', 'data', 'cache', 'config']) fs.mkdirSync(path.join(dir, sub));
  if (settings) {
    const appFolder = path.join(dir, 'data', 'com.moltar.brindlewick');
    fs.mkdirSync(appFolder, { recursive: true });
    fs.writeFileSync(path.join(appFolder, 'settings.json'), JSON.stringify(settings, null, 2));
  }
  const port = await freePort();
  const driverEnv = {
    ...process.env,
    BRINDLEWICK_BIN: appBinary,
    BRINDLEWICK_AUTOMATION: '1',
    NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DISABLE: 'true',
    GTK_A11Y: 'none',
    BRINDLEWICK_E2E_EXIT_FILE: path.join(dir, 'exit-status'),
    BRINDLEWICK_E2E_PID_FILE: path.join(dir, 'app-pid'),
    HOME: path.join(dir, 'home'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    ...(dialogAnswers ? { BRINDLEWICK_DIALOG_ANSWERS: JSON.stringify(dialogAnswers) } : {}),
    ...env,
  };
  for (const [name, value] of Object.entries(env)) if (value === null) delete driverEnv[name];
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: driverEnv,
    stdio: ['ignore', 'ignore', captureStderr ? 'pipe' : 'inherit'],
  });
  // The app's standard error reaches us through the driver's.
  const stderrLines = [];
  if (captureStderr) {
    let partial = '';
    driverProcess.stderr.setEncoding('utf8');
    driverProcess.stderr.on('data', (chunk) => {
      const lines = (partial + chunk).split('\n');
      partial = lines.pop();
      stderrLines.push(...lines);
    });
  }
  await waitFor(() => portOpen(port), 'WebKitWebDriver to listen');
  const executor = new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`));
  // The moment the driver is asked to start the app, by the wall clock the page's own
  // performance.timeOrigin + performance.now() also reads (benchmarks measure from it).
  const launchedAt = performance.timeOrigin + performance.now();
  const driver = await WebDriver.createSession(executor, {
    'webkitgtk:browserOptions': { binary: path.join(here, 'app-wrapper.sh'), args: [] },
  });
  const app = new App(driver, driverProcess, dir);
  app.stderrLines = stderrLines;
  app.launchedAt = launchedAt;
  await app.waitForPage();
  return app;
}
