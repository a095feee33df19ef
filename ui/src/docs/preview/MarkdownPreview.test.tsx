import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../lib/fakeHost';
import { MarkdownPreview } from './MarkdownPreview';
import { clearPreviewCaches, projectFileTarget } from './projectFiles';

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
    expect(first.container.textContent).toContain('Loading...');
    await settle();
    const image = first.container.querySelector('img[alt=Logo]') as HTMLImageElement;
    expect(image.getAttribute('src')).toBe('blob:image-1');
    expect(first.container.querySelector('img[alt=Remote]')?.getAttribute('src')).toBe('https://x.org/r.png');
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
