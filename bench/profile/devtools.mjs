// A client for WebKit's remote inspector as WebKitGTK serves it over HTTP
// (WEBKIT_INSPECTOR_HTTP_SERVER=host:port): the page lists the inspectable pages, each with a
// WebSocket that speaks the inspector protocol. The socket reaches the page's target; commands for
// the page's script context go to the web process's target inside it (Target.sendMessageToTarget).
// Needs Node's WebSocket (node --experimental-websocket on Node 20).

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits for the server at `port` to list a page, and returns the socket path of the first one. */
export async function firstPage(port, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      const match = listing.match(/\/socket\/\d+\/\d+\/WebPage/);
      if (match) return match[0];
    } catch {
      // Not listening yet.
    }
    await sleep(200);
  }
  throw new Error(`no inspectable page on port ${port}`);
}

export class Inspector {
  #socket;
  #next = 1;
  #pending = new Map();
  #listeners = new Set();
  #target;

  static async connect(port) {
    const path = await firstPage(port);
    const inspector = new Inspector();
    await inspector.#open(`ws://127.0.0.1:${port}${path}`);
    return inspector;
  }

  async #open(url) {
    if (typeof WebSocket !== 'function') throw new Error('no WebSocket in this Node: run it with --experimental-websocket');
    this.#socket = new WebSocket(url);
    await new Promise((resolve, reject) => {
      this.#socket.addEventListener('open', resolve, { once: true });
      this.#socket.addEventListener('error', () => reject(new Error(`cannot connect to ${url}`)), { once: true });
    });
    this.#socket.addEventListener('message', (event) => this.#receive(JSON.parse(event.data)));
    // The page announces its web process's target at once.
    const deadline = Date.now() + 5000;
    while (!this.#target && Date.now() < deadline) await sleep(20);
    if (!this.#target) throw new Error('the page announced no target');
  }

  #receive(message) {
    if (message.method === 'Target.targetCreated') {
      this.#target ??= message.params.targetInfo.targetId;
      return;
    }
    if (message.method !== 'Target.dispatchMessageFromTarget') return;
    const inner = JSON.parse(message.params.message);
    const waiting = inner.id !== undefined && this.#pending.get(inner.id);
    if (waiting) {
      this.#pending.delete(inner.id);
      if (inner.error) waiting.reject(new Error(`${waiting.method}: ${inner.error.message}`));
      else waiting.resolve(inner.result);
      return;
    }
    for (const listener of this.#listeners) listener(inner);
  }

  /** Sends `method` to the page's script context and resolves with its result. */
  send(method, params = {}) {
    const id = this.#next++;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, method });
      this.#socket.send(
        JSON.stringify({
          id,
          method: 'Target.sendMessageToTarget',
          params: { targetId: this.#target, message: JSON.stringify({ id, method, params }) },
        }),
      );
    });
  }

  /** Calls `listener` with every event; returns what stops it. */
  on(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** The value of `expression` in the page (a promise is not awaited). */
  async evaluate(expression) {
    const reply = await this.send('Runtime.evaluate', { expression, returnByValue: true });
    if (reply.wasThrown) throw new Error(`${expression}: ${JSON.stringify(reply.result)}`);
    return reply.result.value;
  }

  /** Polls `expression` until it is truthy. */
  async until(expression, what, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      try {
        const value = await this.evaluate(expression);
        if (value) return value;
      } catch {
        // The page may be between documents.
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}`);
  }

  close() {
    this.#socket?.close();
  }
}
