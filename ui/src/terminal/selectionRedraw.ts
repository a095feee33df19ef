// The emulator (@xterm/xterm 6.0) redraws its selection after every scroll of the buffer, and its
// DOM renderer does that by rebuilding every row of the screen: under output, once a frame, on top
// of the frame's own redraw of the rows that changed. It does so when there is no selection at all,
// and in a hidden pane too, where the renderer otherwise waits until it is shown, and where each
// cell's glyph width is measured again because nothing has a width in a hidden element. With one
// pane shown and three busy ones hidden, that was a third of the page's script time and four
// thousand style recalculations a second. Here a change from no selection to no selection draws
// nothing, and a hidden pane keeps the selection and draws it, with its rows, when it is shown again.
import type { Terminal } from '@xterm/xterm';

type Point = [number, number] | undefined;

/** The part of the emulator's internal render service that is replaced here. */
interface EmulatorRenderService {
  _isPaused: boolean;
  _needsFullRefresh: boolean;
  _needsSelectionRefresh: boolean;
  _selectionState: { start: Point; end: Point; columnSelectMode: boolean };
  handleSelectionChanged(start: Point, end: Point, columnSelectMode: boolean): void;
}

function isRenderService(value: unknown): value is EmulatorRenderService {
  if (typeof value !== 'object' || value === null) return false;
  const candidate = value as Partial<EmulatorRenderService>;
  return (
    typeof candidate._isPaused === 'boolean' &&
    typeof candidate._needsFullRefresh === 'boolean' &&
    typeof candidate._needsSelectionRefresh === 'boolean' &&
    typeof candidate._selectionState === 'object' &&
    candidate._selectionState !== null &&
    typeof candidate.handleSelectionChanged === 'function'
  );
}

const isEmpty = (start: Point, end: Point) => !start || !end;

/**
 * Makes the opened `terminal` redraw its selection only when there is one to draw or to remove, and
 * only while it is shown. Returns what undoes it, or nothing when the emulator does not have the
 * expected shape (another version), which is then left as it is.
 */
export function redrawSelectionOnlyWhenShown(terminal: Terminal): (() => void) | undefined {
  const service = (terminal as unknown as { _core?: { _renderService?: unknown } })._core?._renderService;
  if (!isRenderService(service)) return undefined;
  if (Object.prototype.hasOwnProperty.call(service, 'handleSelectionChanged')) return undefined;
  const redraw = service.handleSelectionChanged;

  service.handleSelectionChanged = function (start: Point, end: Point, columnSelectMode: boolean) {
    const state = service._selectionState;
    if (!service._isPaused && !(isEmpty(state.start, state.end) && isEmpty(start, end))) {
      redraw.call(service, start, end, columnSelectMode);
      return;
    }
    state.start = start;
    state.end = end;
    state.columnSelectMode = columnSelectMode;
    if (service._isPaused) {
      // The render that follows showing the pane draws the rows and then this selection.
      service._needsSelectionRefresh = true;
      service._needsFullRefresh = true;
    }
  };

  return () => {
    delete (service as Partial<EmulatorRenderService>).handleSelectionChanged;
  };
}
