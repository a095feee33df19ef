import { describe, expect, it } from 'vitest';
import { OutputScheduler, PIECE_CHARS, TURN_MS, type OutputTarget } from './outputScheduler';

/** Emulators whose parsing the test finishes by hand, on a clock the test moves. */
function bench() {
  const writes: { pane: string; text: string; parsed: () => void }[] = [];
  const turns: (() => void)[] = [];
  let clock = 0;
  const scheduler = new OutputScheduler({ yieldTask: (run) => turns.push(run), now: () => clock });
  const target = (pane: string, visible = () => false): OutputTarget => ({
    write: (text, parsed) => writes.push({ pane, text, parsed }),
    isVisible: visible,
  });
  /** Finishes the piece being parsed, after `ms` of parsing. */
  const parse = (ms = 0) => {
    clock += ms;
    const write = writes.at(-1)!;
    write.parsed();
    return write;
  };
  return { scheduler, target, writes, turns, parse };
}

describe('the page output scheduler', () => {
  it('hands long output over in pieces, in order, and reports it parsed after the last piece', () => {
    const { scheduler, target, writes, parse } = bench();
    const feed = scheduler.feed(target('a'));
    const emoji = '\u{1F600}';
    // The piece boundary falls inside the surrogate pair of the emoji.
    const text = 'x'.repeat(PIECE_CHARS - 1) + emoji + 'y'.repeat(PIECE_CHARS);
    let parsed = 0;
    feed.push(text, () => parsed++);
    expect(writes).toHaveLength(1);
    parse();
    parse();
    parse();
    expect(writes.map((w) => w.text.length)).toEqual([PIECE_CHARS - 1, PIECE_CHARS, 2]);
    expect(writes.map((w) => w.text).join('')).toBe(text);
    expect(parsed).toBe(1);
  });

  it('parses one piece at a time and lets busy panes take turns, shown panes three pieces in four', () => {
    const { scheduler, target, writes, parse } = bench();
    let shownVisible = false;
    const a = scheduler.feed(target('a'));
    const b = scheduler.feed(target('b'));
    const shown = scheduler.feed(target('shown', () => shownVisible));
    a.push('a'.repeat(PIECE_CHARS * 3), () => {});
    b.push('b'.repeat(PIECE_CHARS * 3), () => {});
    expect(writes.map((w) => w.pane)).toEqual(['a']);
    parse();
    parse();
    parse();
    // b came after a's first piece had started, so a's second piece was already in line.
    expect(writes.map((w) => w.pane)).toEqual(['a', 'a', 'b', 'a']);

    shownVisible = true;
    shown.push('s'.repeat(PIECE_CHARS * 10), () => {});
    for (let i = 0; i < 8; i++) parse();
    expect(writes.slice(4).map((w) => w.pane)).toEqual(['shown', 'shown', 'shown', 'b', 'shown', 'shown', 'shown', 'b']);
  });

  it('gives the page its turn after a turn of parsing, and one chain of pieces runs at a time', () => {
    const { scheduler, target, writes, turns, parse } = bench();
    const a = scheduler.feed(target('a'));
    a.push('a'.repeat(PIECE_CHARS * 2), () => {});
    parse(TURN_MS);
    expect(writes).toHaveLength(1);
    expect(turns).toHaveLength(1);
    // Output arriving during the page's turn waits in line instead of starting a second piece.
    scheduler.feed(target('b')).push('b', () => {});
    expect(writes).toHaveLength(1);
    turns.shift()!();
    expect(writes.map((w) => w.pane)).toEqual(['a', 'a']);
    parse(1);
    expect(writes.map((w) => w.pane)).toEqual(['a', 'a', 'b']);
  });

  it('goes on with the other panes when a pane is disposed while its piece is parsed', () => {
    const { scheduler, target, writes, turns, parse } = bench();
    const a = scheduler.feed(target('a'));
    const b = scheduler.feed(target('b'));
    let aParsed = 0;
    a.push('a'.repeat(PIECE_CHARS + 1), () => aParsed++);
    b.push('b', () => {});
    a.dispose();
    turns.shift()!();
    expect(writes.map((w) => w.pane)).toEqual(['a', 'b']);
    // The disposed emulator's late report changes nothing.
    writes[0].parsed();
    parse();
    expect(aParsed).toBe(0);
    a.push('more', () => aParsed++);
    expect(writes).toHaveLength(2);
  });
});
