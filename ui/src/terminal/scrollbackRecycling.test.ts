import { Terminal } from '@xterm/xterm';
import { beforeAll, describe, expect, it } from 'vitest';
import { recycleScrollbackLines } from './scrollbackRecycling';
import { stubBrowserForXterm } from '../testing/xtermTestSupport';

beforeAll(stubBrowserForXterm);

const write = (terminal: Terminal, text: string) => new Promise<void>((resolve) => terminal.write(text, resolve));

function screenAndScrollback(terminal: Terminal): string[] {
  const buffer = terminal.buffer.active;
  const lines: string[] = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i)?.translateToString(true) ?? '');
  return lines;
}

describe('recycling scrollback lines', () => {
  it('applies to the installed emulator, once for all of its terminals', () => {
    const first = new Terminal({ cols: 20, rows: 5, scrollback: 10 });
    const second = new Terminal({ cols: 30, rows: 5, scrollback: 10 });
    expect(recycleScrollbackLines(first)).toBe(true);
    expect(recycleScrollbackLines(second)).toBe(true);
    first.dispose();
    second.dispose();
  });

  it('leaves an emulator of another shape alone', () => {
    expect(recycleScrollbackLines({} as Terminal)).toBe(false);
    expect(recycleScrollbackLines({ _core: { buffer: { lines: { get: () => ({ copyFrom() {} }) } } } } as never)).toBe(false);
  });

  it('keeps every line intact while a full scrollback turns over many times', async () => {
    const terminal = new Terminal({ cols: 20, rows: 5, scrollback: 10, allowProposedApi: true });
    recycleScrollbackLines(terminal);
    const lines: string[] = [];
    for (let i = 0; i < 200; i++) {
      // Combined characters, wide characters and underlines with a style and a colour (kept apart
      // from the cell) on some lines, plain text on the others.
      // Lengths vary, so a line that kept what it held before would show it.
      const tail = '.'.repeat(i % 11);
      if (i % 3 === 0) lines.push(`e\u0301 ${i}${tail}`);
      else if (i % 3 === 1) lines.push(`\u4e2d ${i}${tail}`);
      else lines.push(`plain ${i}${tail}`);
    }
    const styled = (line: string, i: number) => (i % 5 === 0 ? `\x1b[4:3m\x1b[58;5;1m${line}\x1b[0m` : line);
    await write(terminal, lines.map(styled).join('\r\n'));

    const shown = screenAndScrollback(terminal);
    expect(shown).toEqual(lines.slice(-15));
    const buffer = terminal.buffer.active;
    const combined = lines.slice(-15).findIndex((line) => line.startsWith('e\u0301'));
    expect(buffer.getLine(combined)?.getCell(0)?.getChars()).toBe('e\u0301');
    const underlined = lines.slice(-15).findIndex((_line, i) => (200 - 15 + i) % 5 === 0);
    expect(buffer.getLine(underlined)?.getCell(0)?.isUnderline()).toBeTruthy();
    expect(
      buffer
        .getLine(underlined + 1)
        ?.getCell(0)
        ?.isUnderline(),
    ).toBeFalsy();
    terminal.dispose();
  });
});
