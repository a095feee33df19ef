import { ArrowLeft, ChevronDown, ChevronRight, ExternalLink, File, FileText, Image, Minus, Plus, Star } from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useMemo, useState } from 'react';
import { MarkdownPreview } from '../../markdown';
import { isImage, isPdf, parseAssetList, shownFiles, type AssetRecord } from '../files/fileList';
import { pdfScrollPositions } from '../files/assets';
import { listAssets, openFileExternal, readFileBytes } from '../../lib/commands';
import { contentType } from '../../lib/fileTypes';
import { useTranslate, type TranslationKey } from '../../shell/i18n';
import { NOTE_CATEGORIES, type Note } from '../../project';
import { PanelHeader, type PanelFrameProps } from '../../shell/panel/PanelHeader';
import { FAVORITES_GROUP } from '../list/documentList';
import { noteGroups, zoomIn, zoomOut } from './panelLogic';
import './docsSidePanel.css';

export interface DocsSidePanelProps extends PanelFrameProps {
  notes: readonly Note[];
  projectPath: string;
  assetFavorites?: Record<string, boolean>;
  assetColors?: Record<string, string>;
}

// Host calls whose failure the panel ignores; a call that cannot even be made counts as failed.
function attempt<T>(call: () => Promise<T>): Promise<T | undefined> {
  try {
    return call().catch(() => undefined);
  } catch {
    return Promise.resolve(undefined);
  }
}

// pdf.js comes with the first PDF shown, not with the first paint.
const PdfPages = lazy(() => import('../files/PdfPages'));

function FilePreview({ file, projectPath }: { file: AssetRecord; projectPath: string }) {
  const t = useTranslate();
  const [address, setAddress] = useState<string | null>(null);
  const [pdfData, setPdfData] = useState<Uint8Array | null>(null);
  const [zoom, setZoom] = useState(1);
  const previewable = isImage(file.ext) || isPdf(file.ext);
  const pdfMemory = useMemo(() => ({ store: pdfScrollPositions, key: file.name }), [file.name]);
  const open = () => void attempt(() => openFileExternal(`${projectPath}/${file.path}`, false));

  useEffect(() => {
    if (!previewable) return;
    let current = true;
    let url: string | null = null;
    void attempt(() => readFileBytes(`${projectPath}/${file.path}`)).then((bytes) => {
      // An answer for a file that is no longer selected is dropped; a failed read keeps waiting.
      if (!current || !bytes) return;
      if (isPdf(file.ext)) {
        setPdfData(new Uint8Array(bytes));
        return;
      }
      url = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: contentType(file.ext) }));
      setAddress(url);
    });
    return () => {
      current = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [file, projectPath, previewable]);

  if (!previewable) {
    return (
      <div className="panel-file-other">
        <File size={56} />
        <strong>{file.ext.toUpperCase()}</strong>
        <span>{file.displayName}</span>
      </div>
    );
  }
  // Above 1 the image grows from its top-left corner inside a scrolling area; up to 1 it shrinks around its centre.
  const scaled = zoom > 1 ? { width: `${zoom * 100}%` } : { transform: `scale(${zoom})`, transformOrigin: 'center' };
  const waiting = <span className="panel-waiting">...</span>;
  return (
    <>
      <div className="panel-file-view" data-testid="panel-file-view">
        {pdfData !== null ? (
          <Suspense fallback={waiting}>
            <PdfPages data={pdfData} zoom={zoom} memory={pdfMemory} />
          </Suspense>
        ) : address === null ? (
          waiting
        ) : (
          <img className="panel-image" src={address} alt={file.displayName} style={scaled} />
        )}
      </div>
      <div className="panel-toolbar">
        <button type="button" className="panel-icon" title={t('notes.zoomOut')} onClick={() => setZoom(zoomOut)} data-testid="zoom-out">
          <Minus size={14} />
        </button>
        <span className="panel-zoom" data-testid="zoom-value">
          {Math.round(zoom * 100)}%
        </span>
        <button type="button" className="panel-icon" title={t('notes.zoomIn')} onClick={() => setZoom(zoomIn)} data-testid="zoom-in">
          <Plus size={14} />
        </button>
        <button type="button" className="panel-text-button" title={t('notes.zoomFit')} onClick={() => setZoom(1)} data-testid="zoom-fit">
          {t('notes.zoomFit')}
        </button>
        <span className="panel-divider" />
        <button type="button" className="panel-icon" onClick={open}>
          <ExternalLink size={14} />
        </button>
      </div>
    </>
  );
}

/** Documents by category and imported files beside the main area, with previews. */
/** Leaves a previewed document or file for the lists. */
function BackButton({ onClick }: { onClick: () => void }) {
  const t = useTranslate();
  return (
    <button type="button" className="panel-icon" onClick={onClick} title={t('common.back')} data-testid="panel-back">
      <ArrowLeft size={14} />
    </button>
  );
}

export function DocsSidePanel(props: DocsSidePanelProps) {
  const t = useTranslate();
  const { notes, projectPath, assetFavorites, assetColors } = props;
  const frame = { isPinned: props.isPinned, onTogglePin: props.onTogglePin, onClose: props.onClose };
  const [tab, setTab] = useState<'docs' | 'files'>('docs');
  const [selectedNote, setSelectedNote] = useState<string | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(NOTE_CATEGORIES));
  const [files, setFiles] = useState<AssetRecord[]>([]);
  const [selectedFile, setSelectedFile] = useState<AssetRecord | null>(null);

  const refresh = useCallback(() => {
    let current = true;
    void attempt(() => listAssets(projectPath)).then((text) => {
      const list = text === undefined ? null : parseAssetList(text);
      if (current && list) setFiles(list);
    });
    return () => {
      current = false;
    };
  }, [projectPath]);
  useEffect(() => (tab === 'files' ? refresh() : undefined), [tab, refresh]);

  const toggleGroup = (id: string) =>
    setExpanded((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const note = selectedNote ? notes.find((entry) => entry.id === selectedNote) : undefined;
  if (note) {
    return (
      <div className="side-panel-content" data-testid="docs-side-panel">
        <PanelHeader {...frame}>
          <BackButton onClick={() => setSelectedNote(null)} />
          <span className="panel-title ellipsis">{note.title}</span>
        </PanelHeader>
        <div className="panel-body padded">
          <MarkdownPreview content={note.content} projectPath={projectPath} />
        </div>
      </div>
    );
  }

  if (selectedFile) {
    return (
      <div className="side-panel-content" data-testid="docs-side-panel">
        <PanelHeader {...frame}>
          <BackButton onClick={() => setSelectedFile(null)} />
          <span className="panel-title ellipsis">{selectedFile.displayName}</span>
          <button
            type="button"
            className="panel-icon"
            title={t('common.open')}
            onClick={() => void attempt(() => openFileExternal(`${projectPath}/${selectedFile.path}`, false))}
          >
            <ExternalLink size={14} />
          </button>
        </PanelHeader>
        <FilePreview key={selectedFile.name} file={selectedFile} projectPath={projectPath} />
      </div>
    );
  }

  const groups = noteGroups(notes);
  const ordered = shownFiles(files, '', 'name', assetFavorites);
  const favoriteCount = ordered.filter((file) => assetFavorites?.[file.name] === true).length;
  return (
    <div className="side-panel-content" data-testid="docs-side-panel">
      <PanelHeader {...frame}>
        <div className="panel-tabs" role="tablist">
          {(['docs', 'files'] as const).map((name) => (
            <button
              key={name}
              type="button"
              role="tab"
              aria-selected={tab === name}
              className={tab === name ? 'active' : ''}
              onClick={() => setTab(name)}
            >
              {t(name === 'docs' ? 'docsSidePanel.tabDocs' : 'docsSidePanel.tabFiles')}
            </button>
          ))}
        </div>
      </PanelHeader>
      <div className="panel-body">
        {tab === 'docs' ? (
          groups.length === 0 ? (
            <div className="panel-empty">{t('notes.noDocuments')}</div>
          ) : (
            groups.map((group) => {
              const open = expanded.has(group.id);
              const favorites = group.id === FAVORITES_GROUP;
              return (
                <section key={group.id} className="panel-group" data-testid="panel-doc-group">
                  <button type="button" className="panel-group-header" onClick={() => toggleGroup(group.id)}>
                    {open ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
                    {favorites && <Star size={12} className="panel-star" />}
                    <span>{favorites ? t('notes.favorites') : t(`categories.${group.id}` as TranslationKey)}</span>
                    <span className="panel-count">{group.notes.length}</span>
                  </button>
                  {open &&
                    group.notes.map((entry) => (
                      <button key={entry.id} type="button" className="panel-doc" onClick={() => setSelectedNote(entry.id)}>
                        {favorites && <FileText size={13} />}
                        <span className="ellipsis">{entry.title}</span>
                        {!favorites && entry.favorite && <Star size={10} className="panel-star" />}
                      </button>
                    ))}
                </section>
              );
            })
          )
        ) : ordered.length === 0 ? (
          <div className="panel-empty">{t('notes.noFiles')}</div>
        ) : (
          ordered.map((file, index) => {
            const color = assetColors?.[file.name];
            const favorite = assetFavorites?.[file.name] === true;
            return (
              <div key={file.name}>
                {index === favoriteCount && favoriteCount > 0 && <hr className="panel-separator" />}
                <div
                  className="panel-file"
                  style={color ? { borderLeft: `3px solid ${color}` } : undefined}
                  role="button"
                  tabIndex={0}
                  onClick={() => setSelectedFile(file)}
                  onKeyDown={(event) => event.key === 'Enter' && event.target === event.currentTarget && setSelectedFile(file)}
                  data-testid="panel-file"
                >
                  {isImage(file.ext) ? <Image size={13} /> : <File size={13} />}
                  <span className="ellipsis">{file.displayName}</span>
                  {favorite && <Star size={10} className="panel-star" />}
                  <button
                    type="button"
                    className="panel-icon quiet"
                    title={t('common.open')}
                    onClick={(event) => {
                      event.stopPropagation();
                      void attempt(() => openFileExternal(`${projectPath}/${file.path}`, false));
                    }}
                  >
                    <ExternalLink size={12} />
                  </button>
                </div>
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}
