// A stand-in for the host in UI unit tests: commands are answered by handlers the test registers,
// events are emitted by the test, and every call is recorded.
import { setTransport, type EventHandler, type Transport } from '../lib/transport';

export type CommandHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

export class FakeHost implements Transport {
  readonly calls: RecordedCall[] = [];
  readonly shellCalls: RecordedCall[] = [];
  private readonly commands = new Map<string, CommandHandler>();
  private readonly shellOps = new Map<string, CommandHandler>();
  private readonly listeners = new Map<string, Set<EventHandler>>();

  constructor(private label = 'main') {}

  /** Answers `command` with `handler`; a handler that throws makes the call fail with that value. */
  handle(command: string, handler: CommandHandler): this {
    this.commands.set(command, handler);
    return this;
  }

  handleShell(operation: string, handler: CommandHandler): this {
    this.shellOps.set(operation, handler);
    return this;
  }

  async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    // Arguments cross the bridge as JSON, so the handler never sees the caller's objects.
    const copy = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    this.calls.push({ command, args: copy });
    const handler = this.commands.get(command);
    if (!handler) throw `command ${command} not found`;
    return (await handler(copy)) as T;
  }

  async shell<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    this.shellCalls.push({ command: operation, args });
    const handler = this.shellOps.get(operation);
    return (handler ? await handler(args) : null) as T;
  }

  listen(event: string, handler: EventHandler): () => void {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(handler);
    return () => this.listeners.get(event)?.delete(handler);
  }

  windowLabel(): string {
    return this.label;
  }

  /** Delivers a host event to this page's listeners. */
  emit(event: string, payload: string): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  /** Makes this the transport until the returned function is called. */
  install(): () => void {
    return setTransport(this);
  }
}
