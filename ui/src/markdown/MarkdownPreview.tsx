import { useTranslate } from '../shell/i18n';
import { memo, useEffect, useMemo, useState, type MouseEvent, type ReactNode } from 'react';
import Markdown, { defaultUrlTransform, type Components, type UrlTransform } from 'react-markdown';
import rehypeHighlight from 'rehype-highlight';
import remarkGfm from 'remark-gfm';
import { openFileExternal } from '../lib/commands';
import { extensionOf, fileNameOf, isImageExtension } from '../lib/fileTypes';
import { openUrl } from '../lib/opener';
import { absolutePath, cachedImage, cachedText, loadImage, loadText, projectFileTarget, TEXT_EXTENSIONS } from './referencedFiles';
import { imageSourceOf } from './remoteImages';
import { WebImage } from './WebImage';
import './markdownPreview.css';
import { quietly } from '../lib/quietly';

export interface MarkdownPreviewProps {
  content: string;
  className?: string;
  /** With the project's folder, files of its data folder are shown in place. */
  projectPath?: string | null;
}

function hasText(children: ReactNode): boolean {
  if (children === null || children === undefined || typeof children === 'boolean') return false;
  if (typeof children === 'string') return children.trim() !== '';
  if (Array.isArray(children)) return children.some(hasText);
  return true;
}

/** An image of the project, shown from its bytes; a click switches between fitting the width and its natural size. */
function MissingImage({ name }: { name: string }) {
  const t = useTranslate();
  return <em className="md-image-failed">{t('preview.imageMissing', { name })}</em>;
}

function ProjectImage({ path, alt, target }: { path: string; alt: string; target: string }) {
  const t = useTranslate();
  const [source, setSource] = useState<string | null | undefined>(() => cachedImage(path));
  const [natural, setNatural] = useState(false);
  useEffect(() => {
    let current = true;
    setSource(cachedImage(path));
    loadImage(path).then(
      (url) => current && setSource(url),
      () => current && setSource(null),
    );
    return () => {
      current = false;
    };
  }, [path]);
  if (source === undefined) return <span className="md-loading">{t('notes.loading')}</span>;
  if (source === null) return <MissingImage name={alt || target} />;
  return (
    <img src={source} alt={alt} className={`md-project-image${natural ? ' natural' : ''}`} onClick={() => setNatural((value) => !value)} />
  );
}

/** A text file of the project as a box that opens to a listing; read as soon as the box is shown. */
function FileListing({ path }: { path: string }) {
  const t = useTranslate();
  const name = fileNameOf(path);
  const [text, setText] = useState<string | null | undefined>(() => cachedText(path));
  const [open, setOpen] = useState(false);
  useEffect(() => {
    let current = true;
    setText(cachedText(path));
    loadText(path).then(
      (value) => current && setText(value),
      () => current && setText(null),
    );
    return () => {
      current = false;
    };
  }, [path]);
  if (text === null) return <em className="md-file-missing">{t('preview.fileMissing', { name })}</em>;
  // Spans, not divs: the box sits inside the paragraph of its link.
  return (
    <span className="md-file-box" data-open={open}>
      <span
        className="md-file-header"
        role="button"
        tabIndex={0}
        onClick={() => setOpen((value) => !value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            setOpen((value) => !value);
          }
        }}
      >
        <span className="md-file-toggle">{open ? '▼' : '▶'}</span>
        <span className="md-file-name">{name}</span>
        <span className="md-file-ext">{extensionOf(path).toUpperCase()}</span>
      </span>
      {open && <code className="md-file-listing">{text ?? ''}</code>}
    </span>
  );
}

/** Any other file of the project: a chip that opens it in its application. */
function FileChip({ path, children }: { path: string; children: ReactNode }) {
  const extension = extensionOf(path);
  const viewer = extension === 'pdf' || isImageExtension(extension);
  return (
    <button type="button" className="md-file-chip" onClick={() => quietly(() => openFileExternal(path, viewer))}>
      <span aria-hidden="true">{extension === 'pdf' ? '📄' : '📎'}</span>
      <span>{hasText(children) ? children : fileNameOf(path)}</span>
      <span className="md-file-ext">{extension.toUpperCase()}</span>
    </button>
  );
}

function openOutside(event: MouseEvent, href: string | undefined) {
  // The web view never leaves the app: every address goes to the system's browser.
  event.preventDefault();
  if (href) quietly(() => openUrl(href));
}

function componentsFor(projectPath: string | null | undefined): Components {
  return {
    a({ href, children }) {
      const target = projectPath ? projectFileTarget(href) : null;
      if (projectPath && target) {
        const path = absolutePath(projectPath, target);
        if (TEXT_EXTENSIONS.includes(extensionOf(target))) return <FileListing path={path} />;
        return <FileChip path={path}>{children}</FileChip>;
      }
      return (
        <a href={href} onClick={(event) => openOutside(event, href)}>
          {children}
        </a>
      );
    },
    img({ src, alt }) {
      const source = typeof src === 'string' ? src : undefined;
      const target = projectPath ? projectFileTarget(source) : null;
      if (projectPath && target) return <ProjectImage path={absolutePath(projectPath, target)} alt={alt ?? ''} target={target} />;
      // Nothing that a text names is fetched by itself: web images wait for the user's click.
      const kind = imageSourceOf(source ?? '');
      if (kind.kind === 'web') return <WebImage url={kind.url} address={source ?? ''} alt={alt ?? ''} />;
      if (kind.kind === 'none') return <MissingImage name={alt || source || ''} />;
      return <img src={source} alt={alt ?? ''} />;
    },
  };
}

// Besides the usual safe addresses, an image may be a data: image (it reaches no server).
const urlTransform: UrlTransform = (url, key, node) =>
  key === 'src' && node.tagName === 'img' && /^data:image\//i.test(url.trim()) ? url : defaultUrlTransform(url);

const REMARK = [remarkGfm];
// Only blocks that name their language are highlighted; unknown names stay plain.
const REHYPE = [[rehypeHighlight, { detect: false }] as [typeof rehypeHighlight, { detect: boolean }]];

/** The one component that renders Markdown in the interface. Raw HTML in the text is not rendered. */
export const MarkdownPreview = memo(function MarkdownPreview({ content, className, projectPath }: MarkdownPreviewProps) {
  // Stable per project, so that open listings survive edits of the text.
  const components = useMemo(() => componentsFor(projectPath), [projectPath]);
  return (
    <div className={`markdown-preview${className ? ` ${className}` : ''}`}>
      <Markdown remarkPlugins={REMARK} rehypePlugins={REHYPE} components={components} urlTransform={urlTransform}>
        {content}
      </Markdown>
    </div>
  );
});
