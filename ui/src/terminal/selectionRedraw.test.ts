import { Terminal } from '@xterm/xterm';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { redrawSelectionOnlyWhenShown } from './selectionRedraw';
import { stubBrowserForXterm } from '../testing/xtermTestSupport';

beforeAll(stubBrowserForXterm);

const write = (terminal: Terminal, text: string) => new Promise<void>((resolve) => terminal.write(text, resolve));
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const lines = (count: number) => Array.from({ length: count }, (_, i) => `line ${i}`).join('\r\n');

type Point = [number, number] | undefined;
interface RenderService {
  _isPaused: boolean;
  _handleIntersectionChange(entry: { isIntersecting: boolean }): void;
  _renderer: {
    value: { handleSelectionChanged(start: Point, end: Point, column: boolean): void; renderRows(start: number, end: number): void };
  };
}

/** An opened terminal after its first render, which draws its (empty) selection once. */
async function openTerminal() {
  const element = document.createElement('div');
  document.body.append(element);
  const terminal = new Terminal({ cols: 20, rows: 5, scrollback: 100 });
  terminal.open(element);
  await nextFrame();
  const service = (terminal as unknown as { _core: { _renderService: RenderService } })._core._renderService;
  const renderer = service._renderer.value;
  const drawSelection = vi.spyOn(renderer, 'handleSelectionChanged');
  const renderRows = vi.spyOn(renderer, 'renderRows');
  return { terminal, service, drawSelection, renderRows };
}

afterEach(() => {
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('selection redrawn only when there is one and the pane is shown', () => {
  it('draws no selection while output scrolls a pane without one', async () => {
    const { terminal, drawSelection } = await openTerminal();
    expect(redrawSelectionOnlyWhenShown(terminal)).toBeTypeOf('function');
    await write(terminal, lines(50));
    await nextFrame();
    expect(drawSelection).not.toHaveBeenCalled();
  });

  it('draws a selection, moves it with the output, and removes it when cleared', async () => {
    const { terminal, drawSelection } = await openTerminal();
    redrawSelectionOnlyWhenShown(terminal);
    await write(terminal, lines(3));
    terminal.select(0, 1, 4);
    await nextFrame();
    expect(drawSelection).toHaveBeenLastCalledWith([0, 1], [4, 1], false);

    drawSelection.mockClear();
    await write(terminal, `\r\n${lines(10)}`);
    await nextFrame();
    expect(drawSelection).toHaveBeenCalled();

    terminal.clearSelection();
    await nextFrame();
    expect(drawSelection).toHaveBeenLastCalledWith(undefined, undefined, false);
  });

  it('keeps a hidden pane from drawing, and draws its rows and selection when it is shown', async () => {
    const { terminal, service, drawSelection, renderRows } = await openTerminal();
    redrawSelectionOnlyWhenShown(terminal);
    await write(terminal, lines(3));
    await nextFrame();
    // What the emulator's visibility observer does when the pane is hidden.
    service._handleIntersectionChange({ isIntersecting: false });
    renderRows.mockClear();

    terminal.select(0, 1, 4);
    await write(terminal, `\r\n${lines(10)}`);
    await nextFrame();
    expect(drawSelection).not.toHaveBeenCalled();
    expect(renderRows).not.toHaveBeenCalled();

    service._handleIntersectionChange({ isIntersecting: true });
    await nextFrame();
    expect(renderRows).toHaveBeenCalledWith(0, 4);
    expect(drawSelection).toHaveBeenLastCalledWith([0, 1], [4, 1], false);
  });

  it('undoes the change, and leaves an emulator of another shape alone', async () => {
    const { terminal, drawSelection } = await openTerminal();
    const undo = redrawSelectionOnlyWhenShown(terminal)!;
    undo();
    await write(terminal, lines(50));
    await nextFrame();
    // The emulator's own behaviour: the whole screen redrawn for no selection.
    expect(drawSelection).toHaveBeenCalledWith(undefined, undefined, false);

    const other = await openTerminal();
    delete (other.service as Partial<RenderService>)._isPaused;
    expect(redrawSelectionOnlyWhenShown(other.terminal)).toBeUndefined();
  });
});
