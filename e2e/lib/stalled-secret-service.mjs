// A Secret Service on a private bus of its own that swallows every call, as a keyring stuck on an
// unlock prompt nobody answers looks to the app. Built beside the app with the C++ tests.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { appBinary } from './app.mjs';

const stalledService = path.join(path.dirname(appBinary), 'bw_stalled_secret_service');

/** Starts the service; resolves to its bus address and a function that ends it (and its bus). */
export async function startStalledSecretService() {
  const child = spawn(stalledService, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the stalled Secret Service ended with ${code}`)));
  });
  // Its bus ends with it, when its standard input closes.
  return { address, stop: () => child.stdin.end() };
}
