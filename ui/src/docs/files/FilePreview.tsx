import { ExternalLink, FileInput, Maximize, X, ZoomIn, ZoomOut } from 'lucide-react';
import { lazy, Suspense, useEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { openFileExternal, readFileBytes } from '../../lib/commands';
import { contentType } from '../../lib/fileTypes';
import { useTranslate } from '../../shell/i18n';
import { isTypingTarget } from '../../shell/keys';
import { errorText, pdfScrollPositions } from './assets';
import { isImage, isPdf, type AssetRecord } from './fileList';
import { BUTTON_STEP, INITIAL_ZOOM, percentText, WHEEL_STEP, zoomBy, zoomKey, type ZoomState } from './zoom';

// pdf.js comes with the first PDF shown, not with the first paint.
const PdfPages = lazy(() => import('./PdfPages'));

interface FilePreviewProps {
  file: AssetRecord;
  projectPath: string;
  /** Shown while a document is open. */
  onEmbed?: () => void;
  onClose(): void;
}

/** An image or a PDF of the asset folder over the editor pane, with zoom and pan. */
export function FilePreview({ file, projectPath, onEmbed, onClose }: FilePreviewProps) {
  const t = useTranslate();
  const absolute = `${projectPath}/${file.path}`;
  const [url, setUrl] = useState<string | null>(null);
  const [pdfData, setPdfData] = useState<{ name: string; data: Uint8Array } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [view, setView] = useState<ZoomState>(INITIAL_ZOOM);
  const zoomable = isImage(file.ext) || isPdf(file.ext);
  const pdfMemory = useMemo(() => ({ store: pdfScrollPositions, key: file.name }), [file.name]);

  useEffect(() => {
    let current = true;
    let made: string | null = null;
    setUrl(null);
    setPdfData(null);
    setFailure(null);
    setView(INITIAL_ZOOM);
    let call: Promise<number[]>;
    try {
      call = readFileBytes(absolute);
    } catch (error) {
      setFailure(errorText(error));
      return;
    }
    call.then(
      (bytes) => {
        if (!current) return;
        if (isPdf(file.ext)) {
          setPdfData({ name: file.name, data: new Uint8Array(bytes) });
          return;
        }
        made = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: contentType(file.ext) }));
        setUrl(made);
      },
      (error) => current && setFailure(errorText(error)),
    );
    return () => {
      current = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [absolute, file.ext, file.name]);

  // Zoom keys count only while the preview is shown (not while its view is hidden behind another)
  // and the focus is outside text fields.
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!zoomable) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (!root.current || root.current.closest('[hidden]')) return;
      if (isTypingTarget(event.target) || isTypingTarget(document.activeElement)) return;
      const action = zoomKey(event.key);
      if (!action) return;
      event.preventDefault();
      setView((state) => (action === 'fit' ? zoomBy(state, 1 - state.zoom) : zoomBy(state, action === 'in' ? BUTTON_STEP : -BUTTON_STEP)));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [zoomable]);

  const drag = useRef<{ x: number; y: number; start: { x: number; y: number } } | null>(null);
  const [dragging, setDragging] = useState(false);
  const onPointerDown = (event: PointerEvent) => {
    if (view.zoom <= 1 || event.button !== 0) return;
    event.preventDefault();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    drag.current = { x: event.clientX, y: event.clientY, start: view.offset };
    setDragging(true);
  };
  const onPointerMove = (event: PointerEvent) => {
    const from = drag.current;
    if (!from) return;
    setView((state) => ({ ...state, offset: { x: from.start.x + event.clientX - from.x, y: from.start.y + event.clientY - from.y } }));
  };
  const endDrag = () => {
    drag.current = null;
    setDragging(false);
  };

  const body = (() => {
    if (failure !== null)
      return (
        <div className="docs-preview-failure" role="alert">
          {failure}
        </div>
      );
    // The previous file's bytes until the effect above drops them: not shown under this file's name.
    if (pdfData !== null && pdfData.name === file.name)
      return (
        <Suspense fallback={<div className="docs-preview-loading">{t('notes.loading')}</div>}>
          <PdfPages key={file.name} data={pdfData.data} zoom={view.zoom} memory={pdfMemory} />
        </Suspense>
      );
    if (url === null) return <div className="docs-preview-loading">{t('notes.loading')}</div>;
    if (isImage(file.ext)) {
      const zoomed = view.zoom > 1;
      return (
        <div
          className={`docs-preview-stage ${zoomed ? (dragging ? 'grabbing' : 'grab') : 'fit'}`}
          onWheel={(event) => setView((state) => zoomBy(state, event.deltaY > 0 ? -WHEEL_STEP : WHEEL_STEP))}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
        >
          <img
            src={url}
            alt={file.displayName}
            draggable={false}
            data-testid="docs-preview-image"
            className={zoomed ? 'natural' : 'fitted'}
            style={{ transform: `scale(${view.zoom}) translate(${view.offset.x / view.zoom}px, ${view.offset.y / view.zoom}px)` }}
          />
        </div>
      );
    }
    return null;
  })();

  return (
    <div className="docs-preview" data-testid="docs-file-preview" ref={root}>
      <div className="docs-preview-header">
        <span className="docs-preview-name" title={file.displayName}>
          {file.displayName}
        </span>
        {zoomable && (
          <div className="docs-zoom-bar">
            <button type="button" title={t('notes.zoomOut')} onClick={() => setView((s) => zoomBy(s, -BUTTON_STEP))}>
              <ZoomOut size={14} />
            </button>
            <span className="docs-zoom-value" data-testid="docs-zoom">
              {percentText(view.zoom)}
            </span>
            <button type="button" title={t('notes.zoomIn')} onClick={() => setView((s) => zoomBy(s, BUTTON_STEP))}>
              <ZoomIn size={14} />
            </button>
            <button type="button" title={t('notes.zoomFit')} onClick={() => setView((s) => zoomBy(s, 1 - s.zoom))}>
              <Maximize size={14} />
            </button>
          </div>
        )}
        {onEmbed && (
          <button type="button" className="docs-icon-button" title={t('notes.embedInDoc')} onClick={onEmbed}>
            <FileInput size={15} />
          </button>
        )}
        <button
          type="button"
          className="docs-icon-button"
          title={t('notes.openFile')}
          onClick={() => {
            try {
              void openFileExternal(absolute, true).catch(() => {});
            } catch {
              // no host
            }
          }}
        >
          <ExternalLink size={15} />
        </button>
        <button type="button" className="docs-icon-button" title={t('common.close')} onClick={onClose}>
          <X size={15} />
        </button>
      </div>
      <div className="docs-preview-body">{body}</div>
    </div>
  );
}
