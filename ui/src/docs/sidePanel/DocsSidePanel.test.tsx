import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../testing/fakeHost';
import type { Note } from '../../project';
import { DocsSidePanel } from './DocsSidePanel';

// pdf.js draws in the real app (e2e); here the panel's hand-over of bytes and zoom is what counts.
vi.mock('../files/PdfPages', () => ({
  default: ({ data, zoom }: { data: Uint8Array; zoom: number }) => (
    <div data-testid="pdf-pages" data-bytes={[...data].join(',')} data-zoom={zoom} />
  ),
}));

afterEach(cleanup);

const frame = { isPinned: false, onTogglePin: () => {}, onClose: () => {} };

describe('Docs side panel', () => {
  let host: FakeHost;
  let uninstall: () => void;
  const assets = [
    { displayName: 'zeta.pdf', ext: 'pdf', name: 'z1.pdf', path: '.brindlewick/assets/z1.pdf', size: 10 },
    { displayName: 'Alpha.png', ext: 'png', name: 'a1.png', path: '.brindlewick/assets/a1.png', size: 10 },
    { displayName: 'beta.bin', ext: 'bin', name: 'b1.bin', path: '.brindlewick/assets/b1.bin', size: 10 },
  ];
  beforeEach(() => {
    host = new FakeHost()
      .handle('list_assets', () => JSON.stringify(assets))
      .handle('read_file_bytes', () => [37, 80, 68, 70])
      .handle('open_file_external', () => null);
    uninstall = host.install();
    URL.createObjectURL = vi.fn(() => 'blob:pdf');
    URL.revokeObjectURL = vi.fn();
    globalThis.ResizeObserver ??= class {
      observe() {}
      disconnect() {}
      unobserve() {}
    } as unknown as typeof ResizeObserver;
  });
  afterEach(() => uninstall());

  const note = (id: string, fields: Partial<Note>): Note => ({
    id,
    title: id,
    content: '',
    tags: [],
    category: 'notes',
    createdAt: '',
    updatedAt: '',
    ...fields,
  });

  it('groups documents: favourites first (collapsed), then categories in the fixed order', () => {
    const notes = [
      note('Readme', { category: 'overview', favorite: true }),
      note('Loose', { category: '' }),
      note('Arch', { category: 'architecture' }),
    ];
    render(<DocsSidePanel {...frame} notes={notes} projectPath="/p" />);
    const groups = screen.getAllByTestId('panel-doc-group').map((el) => el.textContent);
    expect(groups).toEqual(['Favorites1', 'Overview1Readme', 'Architecture1Arch', 'Notes1Loose']);
    fireEvent.click(screen.getByText('Readme'));
    expect(screen.getByTestId('panel-back')).toBeTruthy();
  });

  it('lists files favourites first with a separator and colour borders, and zooms a PDF between 50 % and 300 %', async () => {
    render(
      <DocsSidePanel {...frame} notes={[]} projectPath="/p" assetFavorites={{ 'z1.pdf': true }} assetColors={{ 'b1.bin': '#FF3B30' }} />,
    );
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Files' })));
    const rows = screen.getAllByTestId('panel-file');
    expect(rows.map((el) => el.textContent)).toEqual(['zeta.pdf', 'Alpha.png', 'beta.bin']);
    expect(document.querySelectorAll('.panel-separator')).toHaveLength(1);
    expect(rows[2].style.borderLeft).toBe('3px solid rgb(255, 59, 48)');

    fireEvent.click(within(rows[1]).getByTitle('Open'));
    expect(host.callsOf('open_file_external')).toEqual([{ path: '/p/.brindlewick/assets/a1.png', useLumivard: false }]);
    expect(screen.queryByTestId('panel-back')).toBeNull();

    await act(async () => fireEvent.click(rows[0]));
    expect(host.callsOf('read_file_bytes')).toEqual([{ path: '/p/.brindlewick/assets/z1.pdf' }]);
    const pages = await screen.findByTestId('pdf-pages');
    expect(pages.dataset.bytes).toBe('37,80,68,70');
    const zoom = () => screen.getByTestId('zoom-value').textContent;
    for (let i = 0; i < 10; i++) fireEvent.click(screen.getByTestId('zoom-in'));
    expect(zoom()).toBe('300%');
    expect(pages.dataset.zoom).toBe('3');
    for (let i = 0; i < 12; i++) fireEvent.click(screen.getByTestId('zoom-out'));
    expect(zoom()).toBe('50%');
    fireEvent.click(screen.getByTestId('zoom-fit'));
    expect(zoom()).toBe('100%');
  });
});
