/// <reference types="vite/client" />
// A PDF's pages drawn to canvases by pdf.js, loaded only when a PDF is shown. The parser runs in a
// worker that the app serves itself (a module file of the UI, so the page policy's 'self' covers it).
import { getDocument, GlobalWorkerOptions, type PDFPageProxy, type RenderTask } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslate } from '../../shell/i18n';
import { errorText } from './assets';
import './pdfPages.css';
import { keptScroll, pageLayout, scrollMemory, type PageLayout, type PageSize } from './pdfLayout';

GlobalWorkerOptions.workerSrc = workerUrl;

/** Room around the pages inside the scrolling area (CSS pixels, each side). */
const PAGE_MARGIN = 12;

export interface PdfPagesProps {
  /** The file's bytes; kept untouched. */
  data: Uint8Array;
  zoom: number;
  /** Where the scroll position is remembered, and under which name. */
  memory?: { store: Map<string, number>; key: string };
}

interface Loaded {
  pages: PDFPageProxy[];
  sizes: PageSize[];
}

export default function PdfPages({ data, zoom, memory }: PdfPagesProps) {
  const t = useTranslate();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [root, setRoot] = useState<HTMLDivElement | null>(null);
  const [fitWidth, setFitWidth] = useState(0);

  useEffect(() => {
    let current = true;
    // pdf.js takes over the buffer it is given.
    const task = getDocument({ data: data.slice(), isEvalSupported: false });
    task.promise
      .then(async (doc) => {
        const pages = await Promise.all(Array.from({ length: doc.numPages }, (_, i) => doc.getPage(i + 1)));
        if (!current) return;
        const sizes = pages.map((page) => {
          const { width, height } = page.getViewport({ scale: 1 });
          return { width, height };
        });
        setLoaded({ pages, sizes });
      })
      .catch((error: unknown) => current && setFailure(errorText(error)));
    return () => {
      current = false;
      void task.destroy();
    };
  }, [data]);

  useEffect(() => {
    const element = root;
    if (!element) return;
    const measure = () => setFitWidth(Math.max(0, element.clientWidth - 2 * PAGE_MARGIN));
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    measure();
    return () => observer.disconnect();
  }, [root]);

  const ratio = window.devicePixelRatio || 1;
  const layouts = useMemo(
    () => loaded?.sizes.map((size) => pageLayout(size, fitWidth, zoom, ratio)) ?? [],
    [loaded, fitWidth, zoom, ratio],
  );

  const remembered = useMemo(() => (memory ? scrollMemory(memory.store, memory.key) : null), [memory]);
  useEffect(() => () => remembered?.flush(), [remembered]);

  // The remembered position once the pages have their sizes; later the same part stays in view
  // while the zoom changes the pages' height.
  const restored = useRef(false);
  const lastHeight = useRef(0);
  useLayoutEffect(() => {
    const element = root;
    if (!element || layouts.length === 0 || fitWidth === 0) return;
    const height = element.scrollHeight;
    if (!restored.current) {
      restored.current = true;
      const saved = remembered?.saved();
      if (saved !== undefined) element.scrollTop = saved;
    } else if (height !== lastHeight.current) {
      element.scrollTop = keptScroll(element.scrollTop, lastHeight.current, height);
    }
    lastHeight.current = height;
  }, [root, layouts, fitWidth, remembered]);

  if (failure !== null)
    return (
      <div className="docs-preview-failure" role="alert">
        {t('notes.pdfUnreadable', { error: failure })}
      </div>
    );
  return (
    <div
      className="pdf-pages"
      data-testid="pdf-pages"
      // Focusable, so the arrow and page keys scroll the pages.
      tabIndex={0}
      ref={setRoot}
      onScroll={(event) => restored.current && remembered?.scrolled(event.currentTarget.scrollTop)}
    >
      {loaded === null ? (
        <div className="docs-preview-loading">{t('notes.loading')}</div>
      ) : (
        <div className="pdf-pages-column" style={{ padding: PAGE_MARGIN }}>
          {loaded.pages.map((page, index) => (
            <PdfPage key={index} page={page} layout={layouts[index]} root={root} />
          ))}
        </div>
      )}
    </div>
  );
}

/** One page, drawn while it is in or near the view; drawn again when its size changes. */
function PdfPage({ page, layout, root }: { page: PDFPageProxy; layout: PageLayout; root: HTMLDivElement | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [near, setNear] = useState(false);

  useEffect(() => {
    const element = canvas.current;
    if (!element || !root) return;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((entry) => entry.isIntersecting)), {
      root,
      rootMargin: '100% 0px',
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [root]);

  const { renderScale, pixelWidth, pixelHeight } = layout;
  useEffect(() => {
    const target = canvas.current;
    if (!near || !target) return;
    // Drawn aside and copied when done, so the page shows its previous drawing until then.
    const drawing = document.createElement('canvas');
    drawing.width = pixelWidth;
    drawing.height = pixelHeight;
    let task: RenderTask | null = page.render({ canvas: drawing, viewport: page.getViewport({ scale: renderScale }) });
    task.promise.then(
      () => {
        task = null;
        target.width = pixelWidth;
        target.height = pixelHeight;
        target.getContext('2d')?.drawImage(drawing, 0, 0);
        target.dataset.drawn = 'true';
      },
      () => {
        // Cancelled by a newer drawing, or a page pdf.js cannot draw: it stays blank.
      },
    );
    return () => task?.cancel();
  }, [page, near, renderScale, pixelWidth, pixelHeight]);

  return <canvas ref={canvas} className="pdf-page" data-testid="pdf-page" style={{ width: layout.width, height: layout.height }} />;
}
