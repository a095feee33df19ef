// Once the scrollback is full, the emulator (@xterm/xterm 6.0) makes room for each new line by
// copying a blank line over the oldest one, and that copy gives the recycled line two new empty
// objects (its combined characters and its extended attributes) even when the old ones are still
// empty. Those objects live as long as the line stays in the scrollback, so the engine's young-
// generation collections promote them, and the old generation then fills with dead ones until a
// full collection: with four busy terminals the web process grew by hundreds of MiB. Keeping an
// object that is still empty removes that garbage and changes nothing else.
import type { Terminal } from '@xterm/xterm';

type CellMap = Record<string, unknown>;

/** The parts of the emulator's internal line that its copy touches. */
interface EmulatorLine {
  _data: Uint32Array;
  _combined: CellMap;
  _extendedAttrs: CellMap;
  length: number;
  isWrapped: boolean;
  copyFrom(line: EmulatorLine): void;
}

const patched = new WeakSet<object>();

function isEmulatorLine(line: unknown): line is EmulatorLine {
  if (typeof line !== 'object' || line === null) return false;
  const candidate = line as Partial<EmulatorLine>;
  return (
    candidate._data instanceof Uint32Array &&
    typeof candidate._combined === 'object' &&
    candidate._combined !== null &&
    typeof candidate._extendedAttrs === 'object' &&
    candidate._extendedAttrs !== null &&
    typeof candidate.length === 'number' &&
    typeof candidate.isWrapped === 'boolean' &&
    typeof candidate.copyFrom === 'function' &&
    candidate.copyFrom.length === 1
  );
}

/** `own` emptied and filled with the entries of `from`: the same object while it is empty. */
function refill(own: CellMap, from: CellMap): CellMap {
  let target = own;
  for (const _key in own) {
    target = {};
    break;
  }
  for (const key in from) target[key] = from[key];
  return target;
}

function copyFrom(this: EmulatorLine, line: EmulatorLine): void {
  if (this.length !== line.length) this._data = new Uint32Array(line._data);
  else this._data.set(line._data);
  this.length = line.length;
  this._combined = refill(this._combined, line._combined);
  this._extendedAttrs = refill(this._extendedAttrs, line._extendedAttrs);
  this.isWrapped = line.isWrapped;
}

/**
 * Makes the emulator's line copy keep a line's empty objects. The emulator's lines share one class,
 * so this is done once; an emulator whose lines do not have the expected shape (another version) is
 * left as it is. Returns whether the copy is the one made here.
 */
export function recycleScrollbackLines(terminal: Terminal): boolean {
  const core = (terminal as unknown as { _core?: { buffer?: { lines?: { get?(index: number): unknown } } } })._core;
  const line = core?.buffer?.lines?.get?.(0);
  if (!isEmulatorLine(line)) return false;
  const prototype = Object.getPrototypeOf(line) as EmulatorLine;
  if (patched.has(prototype)) return true;
  if (!Object.prototype.hasOwnProperty.call(prototype, 'copyFrom')) return false;
  prototype.copyFrom = copyFrom;
  patched.add(prototype);
  return true;
}
