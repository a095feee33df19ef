import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../testing/fakeHost';
import { MarkdownPreview } from './MarkdownPreview';
import { clearPreviewCaches, projectFileTarget } from './referencedFiles';

const PROJECT = '/home/ann/shop';
let host: FakeHost;
let uninstall: () => void;
const files: Record<string, string> = {};

beforeEach(() => {
  clearPreviewCaches();
  for (const key of Object.keys(files)) delete files[key];
  host = new FakeHost()
    .handle('read_file_bytes', ({ path }) => {
      const text = files[path as string];
      if (text === undefined) throw 'No such file or directory (os error 2)';
      return [...new TextEncoder().encode(text)];
    })
    .handle('open_file_external', () => null);
  uninstall = host.install();
  let next = 0;
  URL.createObjectURL = vi.fn(() => `blob:image-${++next}`);
});
afterEach(() => {
  cleanup();
  uninstall();
});

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

describe('Markdown preview', () => {
  it('renders GitHub Markdown and never raw HTML', () => {
    const { container } = render(
      <MarkdownPreview
        content={'| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n\n~~gone~~ https://x.org\n\n<script>alert(1)</script><b>bold</b>'}
      />,
    );
    expect(container.querySelectorAll('td')).toHaveLength(2);
    expect(container.querySelector('input[type=checkbox]')).toHaveProperty('checked', true);
    expect(container.querySelector('del')?.textContent).toBe('gone');
    expect(container.querySelector('a')?.getAttribute('href')).toBe('https://x.org');
    expect(container.querySelector('script, b')).toBeNull();
  });

  it('highlights fenced blocks that name a language and leaves the others plain', () => {
    const { container } = render(
      <MarkdownPreview content={'```ts\nconst a = 1;\n```\n\n```\nconst b = 2;\n```\n\n```nosuchlang\nx\n```'} />,
    );
    const blocks = container.querySelectorAll('pre code');
    expect(blocks[0].querySelector('.hljs-keyword')?.textContent).toBe('const');
    expect(blocks[1].children).toHaveLength(0);
    expect(blocks[1].textContent).toBe('const b = 2;\n');
    expect(blocks[2].textContent).toBe('x\n');
  });

  it('sends links to the system browser instead of navigating', () => {
    render(<MarkdownPreview content="[site](https://example.org/a)" projectPath={PROJECT} />);
    const link = screen.getByText('site');
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(host.shellCalls).toEqual([{ command: 'opener.openUrl', args: { url: 'https://example.org/a' } }]);
  });

  it('shows project images from their bytes, once per window, and the failure text for a missing one', async () => {
    files[`${PROJECT}/.brindlewick/assets/logo.png`] = 'PNG';
    const content =
      '![Logo](.brindlewick/assets/logo.png) ![Chart](.brindlewick/assets/gone.png) ![](.brindlewick/assets/gone2.png) ![Remote](https://x.org/r.png)';
    const first = render(<MarkdownPreview content={content} projectPath={PROJECT} />);
    expect(first.container.textContent).toContain('Loading…');
    await settle();
    const image = first.container.querySelector('img[alt=Logo]') as HTMLImageElement;
    expect(image.getAttribute('src')).toBe('blob:image-1');
    expect(first.container.querySelector('img[alt=Remote]')).toBeNull();
    const failures = [...first.container.querySelectorAll('em')].map((e) => e.textContent);
    expect(failures).toEqual(['[Image: Chart]', '[Image: .brindlewick/assets/gone2.png]']);

    fireEvent.click(image);
    expect(image.className).toContain('natural');
    fireEvent.click(image);
    expect(image.className).not.toContain('natural');

    render(<MarkdownPreview content="![Again](.brindlewick/assets/logo.png)" projectPath={PROJECT} />);
    expect(screen.getByAltText('Again').getAttribute('src')).toBe('blob:image-1');
    expect(host.callsOf('read_file_bytes').filter((a) => a.path === `${PROJECT}/.brindlewick/assets/logo.png`)).toHaveLength(1);
  });

  it('lists text files in a closed box read on first show, and names a missing one', async () => {
    files[`${PROJECT}/.brindlewick/assets/setup.SH`] = 'echo hi\n';
    const { container } = render(
      <MarkdownPreview
        content={'[script](.brindlewick/assets/setup.SH)\n\n[cfg](.brindlewick/assets/missing.yaml)'}
        projectPath={PROJECT}
      />,
    );
    await settle();
    expect(host.callsOf('read_file_bytes')).toHaveLength(2);
    const header = screen.getByText('setup.SH').parentElement!;
    expect(header.textContent).toBe('▶setup.SHSH');
    expect(container.querySelector('.md-file-listing')).toBeNull();
    fireEvent.click(header);
    expect(header.textContent).toContain('▼');
    expect(container.querySelector('.md-file-listing')?.textContent).toBe('echo hi\n');
    expect(container.querySelector('.md-file-missing')?.textContent).toBe('[File not found: missing.yaml]');
  });

  it('opens other project files through a chip, PDFs and images in the viewer', async () => {
    render(
      <MarkdownPreview
        content={'[Brief](.brindlewick/assets/brief.pdf) [](.brindlewick/assets/data.bin) [pic](.brindlewick/assets/a.webp)'}
        projectPath={PROJECT}
      />,
    );
    fireEvent.click(screen.getByText('Brief'));
    fireEvent.click(screen.getByText('data.bin'));
    fireEvent.click(screen.getByText('pic'));
    expect(host.callsOf('open_file_external')).toEqual([
      { path: `${PROJECT}/.brindlewick/assets/brief.pdf`, useLumivard: true },
      { path: `${PROJECT}/.brindlewick/assets/data.bin`, useLumivard: false },
      { path: `${PROJECT}/.brindlewick/assets/a.webp`, useLumivard: true },
    ]);
    expect(screen.getByText('Brief').parentElement?.textContent).toBe('📄BriefPDF');
  });

  it('treats project targets as ordinary addresses without a project path', () => {
    render(<MarkdownPreview content="![Logo](.brindlewick/assets/logo.png) [f](.brindlewick/assets/a.ts)" />);
    expect(screen.getByAltText('Logo').getAttribute('src')).toBe('.brindlewick/assets/logo.png');
    expect(screen.getByText('f').tagName).toBe('A');
    expect(host.callsOf('read_file_bytes')).toHaveLength(0);
  });
});

describe('images named by a web address', () => {
  const PNG_DATA = 'data:image/png;base64,iVBORw0KGgo=';
  // A document's preview knows its project; an assistant reply is rendered without one.
  const renderers = [
    ['a document', (content: string) => render(<MarkdownPreview content={content} projectPath={PROJECT} />)],
    ['an assistant reply', (content: string) => render(<MarkdownPreview content={content} projectPath={null} />)],
  ] as const;
  const webImage = (container: HTMLElement) => container.querySelector('[data-testid="md-web-image"]') as HTMLElement | null;

  describe.each(renderers)('in %s', (_name, show) => {
    it.each([
      ['http://x.org/leak.png?data=secret', 'http://x.org/leak.png?data=secret'],
      ['https://x.org/a.png', 'https://x.org/a.png'],
      ['HTTPS://X.org/a.png', 'HTTPS://X.org/a.png'],
      ['//x.org/a.png', '//x.org/a.png'],
    ])('%s waits for a click behind a placeholder showing the address', async (address, shown) => {
      const { container } = show(`Look: ![Chart](${address})`);
      await settle();
      const placeholder = webImage(container);
      expect(placeholder?.textContent).toContain('Chart');
      expect(placeholder?.textContent).toContain(shown);
      expect(placeholder?.querySelector('button')?.textContent).toBe('Load image');
      expect(container.querySelector('img')).toBeNull();
      expect(host.callsOf('fetch_remote_image')).toEqual([]);
    });

    it.each([
      [PNG_DATA, PNG_DATA],
      ['assets/pic.png', 'assets/pic.png'],
      ['/icon.svg', '/icon.svg'],
    ])('%s is shown as it is', (address, src) => {
      const { container } = show(`![Pic](${address})`);
      expect(container.querySelector('img[alt=Pic]')?.getAttribute('src')).toBe(src);
      expect(webImage(container)).toBeNull();
    });
  });

  it('shows a web image from the bytes the host fetched, once per window, after the click', async () => {
    host.handle('fetch_remote_image', () => ({ bytes: [137, 80, 78, 71], mimeType: 'image/png' }));
    const content = '![](https://x.org/a.png?data=secret) ![](https://x.org/b.png)';
    const { container } = render(<MarkdownPreview content={content} />);
    const [first, second] = screen.getAllByRole('button', { name: 'Load image' });
    fireEvent.click(first);
    await settle();
    expect(host.callsOf('fetch_remote_image')).toEqual([{ url: 'https://x.org/a.png?data=secret' }]);
    const image = container.querySelector('img') as HTMLImageElement;
    expect(image.getAttribute('src')).toBe('blob:image-1');
    const blob = vi.mocked(URL.createObjectURL).mock.calls[0][0] as Blob;
    expect([blob.type, blob.size]).toEqual(['image/png', 4]);
    // The other image still waits for its own click.
    expect(second.isConnected).toBe(true);

    render(<MarkdownPreview content="![](https://x.org/a.png?data=secret)" />);
    expect(container.ownerDocument.querySelectorAll('img[src="blob:image-1"]')).toHaveLength(2);
    expect(host.callsOf('fetch_remote_image')).toHaveLength(1);
  });

  it('loads an image inside a link without following the link', async () => {
    host.handle('fetch_remote_image', () => ({ bytes: [1], mimeType: 'image/gif' }));
    const { container } = render(<MarkdownPreview content="[![Badge](https://x.org/badge.gif)](https://x.org/site)" />);
    fireEvent.click(screen.getByRole('button', { name: 'Load image' }));
    await settle();
    expect(container.querySelector('a img[alt=Badge]')?.getAttribute('src')).toBe('blob:image-1');
    expect(host.shellCalls).toEqual([]);
    fireEvent.click(container.querySelector('img[alt=Badge]')!);
    expect(host.shellCalls).toEqual([{ command: 'opener.openUrl', args: { url: 'https://x.org/site' } }]);
  });

  it('says why a fetch failed and lets the user try again', async () => {
    let fail = true;
    host.handle('fetch_remote_image', () => {
      if (fail) throw 'the address did not answer with an image (text/html)';
      return { bytes: [1], mimeType: 'image/gif' };
    });
    const { container } = render(<MarkdownPreview content="![Chart](http://x.org/c.gif)" />);
    fireEvent.click(screen.getByRole('button', { name: 'Load image' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'The image could not be loaded: the address did not answer with an image (text/html)',
    );
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Load image' }));
    await settle();
    expect(container.querySelector('img[alt=Chart]')?.getAttribute('src')).toBe('blob:image-1');
    expect(host.callsOf('fetch_remote_image')).toHaveLength(2);
  });
});

describe('project file targets', () => {
  it.each([
    ['.brindlewick/assets/a.png', '.brindlewick/assets/a.png'],
    ['.brindlewick/assets/my%20file.txt', '.brindlewick/assets/my file.txt'],
    ['assets/a.png', null],
    ['./.brindlewick/a.png', null],
    // Never out of the data folder.
    ['.brindlewick/../../.ssh/id_rsa', null],
    ['.brindlewick/%2e%2e/secret.txt', null],
  ])('%s', (target, expected) => expect(projectFileTarget(target)).toBe(expected));
});
