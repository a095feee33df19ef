import { MoreHorizontal, Star } from 'lucide-react';
import { useEffect, useReducer, type DragEvent, type MouseEvent } from 'react';
import { useTranslate } from '../../shell/i18n';
import { FileIcon } from '../list/icons';
import { RenameField } from '../list/RenameField';
import { cachedThumbnail, loadThumbnail } from './assets';
import { isImage, sizeText, type AssetRecord } from './fileList';

/** The type of the drag data that carries a listed file to the editor. */
export const ASSET_DRAG_TYPE = 'application/x-brindlewick-asset';

interface FilesTabProps {
  files: AssetRecord[];
  layout: 'list' | 'grid';
  searching: boolean;
  projectPath: string | null;
  favorites: Readonly<Record<string, boolean>> | undefined;
  colors: Readonly<Record<string, string>> | undefined;
  selected: ReadonlySet<string>;
  previewName: string | null;
  renamingName: string | null;
  onClick(file: AssetRecord, event: MouseEvent): void;
  onDoubleClick(file: AssetRecord): void;
  onMenu(file: AssetRecord, event: MouseEvent): void;
  onRename(file: AssetRecord, displayName: string): void;
  onRenameEnd(): void;
  onDragStart(): void;
  onDragEnd(): void;
}

export function FilesTab(props: FilesTabProps) {
  const t = useTranslate();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const { files, projectPath } = props;

  useEffect(() => {
    if (!projectPath) return;
    for (const file of files) if (isImage(file.ext)) loadThumbnail(`${projectPath}/${file.path}`, file.ext, redraw);
  }, [files, projectPath]);

  if (files.length === 0) {
    return <div className="docs-list-empty">{props.searching ? t('search.noResults') : t('notes.noFiles')}</div>;
  }

  const grid = props.layout === 'grid';
  return (
    <div className={grid ? 'docs-file-grid' : 'docs-list'} data-testid="docs-file-list" data-layout={props.layout}>
      {files.map((file) => {
        const thumbnail = projectPath && isImage(file.ext) ? cachedThumbnail(`${projectPath}/${file.path}`) : undefined;
        const color = props.colors?.[file.name];
        const onDragStart = (event: DragEvent) => {
          event.dataTransfer.setData(ASSET_DRAG_TYPE, JSON.stringify({ path: file.path, displayName: file.displayName }));
          event.dataTransfer.effectAllowed = 'copy';
          props.onDragStart();
        };
        const name =
          props.renamingName === file.name ? (
            <RenameField
              initial={file.displayName}
              onSave={(text) => props.onRename(file, text)}
              onEnd={props.onRenameEnd}
              testId="docs-rename"
            />
          ) : (
            <span className="docs-row-title">{file.displayName}</span>
          );
        const menu = (
          <button
            type="button"
            className="docs-row-menu"
            data-docs-menu
            title={t('common.edit')}
            onClick={(event) => {
              event.stopPropagation();
              props.onMenu(file, event);
            }}
          >
            <MoreHorizontal size={14} />
          </button>
        );
        const common = {
          draggable: props.renamingName !== file.name,
          title: file.displayName,
          'data-testid': 'docs-file',
          'data-name': file.name,
          'aria-selected': props.selected.has(file.name),
          role: 'option',
          onClick: (event: MouseEvent) => props.onClick(file, event),
          onDoubleClick: () => props.onDoubleClick(file),
          onContextMenu: (event: MouseEvent) => props.onMenu(file, event),
          onDragStart,
          onDragEnd: props.onDragEnd,
        };
        const classes = [props.previewName === file.name ? 'open' : '', props.selected.has(file.name) ? 'selected' : ''].join(' ');
        const checkbox = props.selected.size > 0 && (
          <input type="checkbox" readOnly tabIndex={-1} checked={props.selected.has(file.name)} />
        );
        if (grid) {
          return (
            <div key={file.name} {...common} className={`docs-tile ${classes}`}>
              {checkbox}
              {color && <span className="docs-dot docs-tile-dot" style={{ background: color }} />}
              <div className="docs-tile-image">
                {thumbnail ? <img src={thumbnail} alt="" draggable={false} /> : <FileIcon ext={file.ext} size={32} />}
              </div>
              {name}
              {menu}
            </div>
          );
        }
        return (
          <div key={file.name} {...common} className={`docs-row ${classes}`}>
            {checkbox}
            {props.favorites?.[file.name] === true && <Star size={12} className="docs-star" fill="currentColor" />}
            {color && <span className="docs-dot" style={{ background: color }} />}
            {thumbnail ? <img className="docs-thumb" src={thumbnail} alt="" draggable={false} /> : <FileIcon ext={file.ext} />}
            {name}
            <span className="docs-size">{sizeText(file.size)}</span>
            {menu}
          </div>
        );
      })}
    </div>
  );
}
