import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { usePaneResize } from './usePaneResize';

const clamped = (start: number, travel: number) => Math.min(400, Math.max(100, start + travel));

function Pane({ onWidth }: { onWidth?: (width: number) => void }) {
  const [width, setWidth] = useState(200);
  const startDrag = usePaneResize(
    width,
    (next) => {
      onWidth?.(next);
      setWidth(next);
    },
    clamped,
  );
  return (
    <div data-testid="pane" style={{ width }}>
      <div data-testid="handle" onPointerDown={startDrag} />
    </div>
  );
}

const width = () => screen.getByTestId('pane').style.width;

afterEach(cleanup);

describe('usePaneResize', () => {
  it('follows the pointer from the press within the limits, and stops at the release or a cancel', () => {
    render(<Pane />);
    fireEvent.pointerDown(screen.getByTestId('handle'), { clientX: 500 });
    // Moves reach the window wherever the pointer is.
    fireEvent.pointerMove(window, { clientX: 560 });
    expect(width()).toBe('260px');
    fireEvent.pointerMove(document.body, { clientX: 1500 });
    expect(width()).toBe('400px');
    fireEvent.pointerMove(window, { clientX: 0 });
    expect(width()).toBe('100px');
    fireEvent.pointerUp(window);
    fireEvent.pointerMove(window, { clientX: 700 });
    expect(width()).toBe('100px');

    // The next drag starts from the width it left.
    fireEvent.pointerDown(screen.getByTestId('handle'), { clientX: 300 });
    fireEvent.pointerMove(window, { clientX: 350 });
    expect(width()).toBe('150px');
    fireEvent.pointerCancel(window);
    fireEvent.pointerMove(window, { clientX: 600 });
    expect(width()).toBe('150px');
  });

  it('a pane that goes away during a drag takes no more widths', () => {
    const widths: number[] = [];
    const { unmount } = render(<Pane onWidth={(next) => widths.push(next)} />);
    fireEvent.pointerDown(screen.getByTestId('handle'), { clientX: 500 });
    fireEvent.pointerMove(window, { clientX: 510 });
    unmount();
    fireEvent.pointerMove(window, { clientX: 520 });
    expect(widths).toEqual([210]);
  });
});
