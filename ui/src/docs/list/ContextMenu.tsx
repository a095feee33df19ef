import { ChevronRight, Palette, Pencil, Star, Trash2, FileInput, Tag, X } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useTranslate } from '../../shell/i18n';
import { NOTE_CATEGORIES } from '../../project';
import { CategoryIcon } from './icons';

export const COLOR_LABELS = [
  { id: 'red', color: '#FF3B30' },
  { id: 'orange', color: '#FF9500' },
  { id: 'yellow', color: '#FFCC00' },
  { id: 'green', color: '#34C759' },
  { id: 'blue', color: '#007AFF' },
  { id: 'purple', color: '#AF52DE' },
  { id: 'gray', color: '#8E8E93' },
] as const;

/** The menu's place at the pointer, moved left or up as far as needed to stay inside the window. */
function usePlaceInWindow(x: number, y: number): [RefObject<HTMLDivElement | null>, CSSProperties] {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });
  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    if (!box) return;
    const margin = 4;
    setPlace({
      left: Math.max(margin, Math.min(x, window.innerWidth - box.width - margin)),
      top: Math.max(margin, Math.min(y, window.innerHeight - box.height - margin)),
    });
  }, [x, y]);
  return [menu, place];
}

export interface MenuTarget {
  kind: 'note' | 'file';
  /** A document id or a stored file name. */
  id: string;
  x: number;
  y: number;
}

interface ContextMenuProps {
  target: MenuTarget;
  favorite: boolean;
  /** The document's category (documents only). */
  category?: string;
  /** Shown for files while a document is open. */
  canEmbed: boolean;
  onToggleFavorite(): void;
  onOpenColors(): void;
  onEmbed(): void;
  onRename(): void;
  onSetCategory(category: string): void;
  onDelete(): void;
}

export function ContextMenu(props: ContextMenuProps) {
  const t = useTranslate();
  const { target } = props;
  const [categoriesOpen, setCategoriesOpen] = useState(false);
  const [menu, place] = usePlaceInWindow(target.x, target.y);
  return (
    <div ref={menu} className="docs-menu" data-docs-menu role="menu" style={place} data-testid="docs-context-menu">
      <button type="button" role="menuitem" onClick={props.onToggleFavorite}>
        <Star size={14} />
        {props.favorite ? t('notes.removeFavorite') : t('notes.addFavorite')}
      </button>
      <button type="button" role="menuitem" onClick={props.onOpenColors}>
        <Palette size={14} />
        {t('notes.colorLabel')}
      </button>
      {target.kind === 'file' && props.canEmbed && (
        <button type="button" role="menuitem" onClick={props.onEmbed}>
          <FileInput size={14} />
          {t('notes.embedInDoc')}
        </button>
      )}
      <button type="button" role="menuitem" onClick={props.onRename}>
        <Pencil size={14} />
        {t('common.rename')}
      </button>
      {target.kind === 'note' && (
        <div className="docs-submenu-anchor">
          <button type="button" role="menuitem" aria-haspopup="menu" onClick={() => setCategoriesOpen((open) => !open)}>
            <Tag size={14} />
            {t('notes.category')}
            <ChevronRight size={14} className="docs-menu-chevron" />
          </button>
          {categoriesOpen && (
            <div className="docs-menu docs-submenu" role="menu" data-testid="docs-category-menu">
              {NOTE_CATEGORIES.map((category) => (
                <button
                  type="button"
                  role="menuitem"
                  key={category}
                  className={category === props.category ? 'active' : undefined}
                  onClick={() => props.onSetCategory(category)}
                >
                  <CategoryIcon id={category} />
                  {t(`categories.${category}`)}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      <div className="docs-menu-separator" />
      <button type="button" role="menuitem" className="danger" onClick={props.onDelete}>
        <Trash2 size={14} />
        {t('common.delete')}
      </button>
    </div>
  );
}

export function ColorMenu({ target, onPick }: { target: MenuTarget; onPick(color: string | null): void }) {
  const t = useTranslate();
  const [menu, place] = usePlaceInWindow(target.x, target.y);
  return (
    <div ref={menu} className="docs-menu docs-color-menu" data-docs-menu role="menu" style={place} data-testid="docs-color-menu">
      {COLOR_LABELS.map((label) => (
        <button
          type="button"
          key={label.id}
          className="docs-color-dot"
          title={label.id}
          aria-label={label.id}
          style={{ background: label.color }}
          onClick={() => onPick(label.color)}
        />
      ))}
      <button type="button" className="docs-color-remove" aria-label={t('notes.removeColor')} onClick={() => onPick(null)}>
        <X size={14} />
      </button>
    </div>
  );
}
